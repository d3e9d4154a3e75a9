// Public sign-up: a pending request per email address, confirmed with a
// six-digit code or a link from the verification email, then a workspace.
// Codes and link tokens are kept only as digests, work once, and a pending
// request lives 30 minutes.
#include "signup/signup.hpp"
#include "core/roles.hpp"
#include "signup/routes.hpp"

#include "accounts/auth.hpp"
#include "core/body.hpp"
#include "core/rate_limit.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "signup/mail.hpp"
#include "signup/mail_outbox.hpp"
#include "signup/signup_rules.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace edge {
namespace {

ApiError closed() { return {403, "signup_closed", "Sign-up is not open right now."}; }
// One answer for an unknown id, a used link and a lapsed request, because findPending returns
// nothing in all three cases.
ApiError expired() {
    return {410, "verification_expired",
            "This sign-up has expired or was already confirmed. Start again."};
}

std::string sixDigits() {
    // Rejection sampling keeps every code equally likely.
    while (true) {
        unsigned char bytes[4];
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random source");
        // Four random bytes form a number below 4,294,967,296. The largest multiple of 1,000,000
        // in that range is 4,294,000,000, so anything from there up is drawn again; keeping it
        // would make the codes 000000 to 967295 slightly more frequent.
        std::uint32_t n = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                          (std::uint32_t{bytes[2]} << 8) | bytes[3];
        if (n >= 4'294'000'000u) continue;
        // The remainder loses its leading zeros as a number, so they are put back: 4,293,000,042
        // gives 42 and then 000042.
        std::string code = std::to_string(n % 1'000'000);
        return std::string(6 - code.size(), '0') + code;
    }
}

// The sign-up id is part of the digest, so the same six digits give different digests in two
// requests. A code can only be checked with the id it was made for, which is why startSignup
// creates the id first.
std::string codeDigest(const std::string& signupId, const std::string& code) {
    return sha256Hex(signupId + ":" + code);
}

// CRYPTO_memcmp takes the same time wherever the first difference lies. It reads a.size() bytes
// from both strings, so the lengths must be compared first.
bool sameDigest(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Clears lapsed rows of every address, not just the caller's. Both cut-offs mirror the readers:
// findPending wants expires_ms above now and overHourlyLimit wants at_ms above now minus one hour,
// so no row that still counts is deleted.
void forgetStale(Db& db) {
    std::int64_t now = nowMillis();
    db.prepare("DELETE FROM signups WHERE expires_ms <= ?").with(now).run();
    db.prepare("DELETE FROM signup_attempts WHERE at_ms <= ?").with(now - 3'600'000).run();
}

// Counts one kind of attempt in the sliding last hour, so sign-ups and resends have separate
// allowances. It runs before countAttempt: with five rows already there the sixth request is
// refused, and the refused one is not recorded. COUNT yields a row even when nothing matches, so
// the step needs no check.
bool overHourlyLimit(Db& db, const std::string& email, const char* kind) {
    auto s =
        db.prepare(
              "SELECT COUNT(*) FROM signup_attempts WHERE email = ? AND kind = ? AND at_ms > ?")
            .with(email, kind, nowMillis() - 3'600'000);
    s.step();
    return s.integer(0) >= kMaxPerAddressPerHour;
}

void countAttempt(Db& db, const std::string& email, const char* kind) {
    db.prepare("INSERT INTO signup_attempts (email, kind, at_ms) VALUES (?, ?, ?)")
        .with(email, kind, nowMillis())
        .run();
}

std::string linkOrigin(const Config& config) {
    return config.publicOrigin.empty() ? config.ownOrigin : config.publicOrigin;
}

// Queues the code and the link; the mail goes once the transaction holds.
void sendVerification(Context& c, const std::string& signupId, const std::string& email,
                      const std::string& code, const std::string& token) {
    const Config& config = c.app.config();
    // The token follows a # in the link. Browsers keep that part out of the HTTP request, so the
    // page has to read it and post it to verify.
    MailMessage message{config.mailFrom, email, "Confirm your email for Tabrix",
                        "Welcome to Tabrix.\n\n"
                        "Your verification code is " +
                            code +
                            ". It expires in 30 minutes.\n\n"
                            "Or open this link to confirm your email:\n" +
                            linkOrigin(config) + "/signup/verify#token=" + token +
                            "\n\n"
                            "If you did not ask to create a restaurant workspace, ignore this "
                            "email; nothing is created without it.\n"};
    // The message is stored through the same connection as the sign-up row. Delivery is only
    // registered in after.committed, so a rolled back request sends nothing. The callbacks outlive
    // this function, hence the id is captured by copy, while the worker reference points at the
    // app's own object.
    std::string id = queueMail(c.db, c.app.mailKey(), signupId, message);
    MailWorker& worker = c.app.mailWorker();
    // A file in the data folder is written at once, so the answer finds it
    // there; a mail server is the worker's to wait for.
    if (config.smtpUrl.empty())
        c.after.committed.push_back([&worker, id] { worker.deliverNow(id); });
    else
        c.after.committed.push_back([&worker] { worker.wake(); });
}

// The members stand in the column order of the SELECT in findPending, which fills them by
// position. A new column has to be added at the same place in both, or values shift into the wrong
// members.
struct PendingSignup {
    std::string id, email, slug, timezone, phone, passwordHash, restaurant, outlet, city, owner,
        codeHash;
    std::int64_t wrongCodes = 0;
};

// A column name cannot be a bound parameter, so it is joined into the SQL and must be a fixed name
// from the code; the callers pass id or link_hash. The value itself is bound. Expired rows are
// filtered here, so callers need no time check even before forgetStale has removed them.
std::optional<PendingSignup> findPending(Db& db, const char* column, const std::string& value) {
    auto s =
        db.prepare(
              std::string(
                  "SELECT id, email, slug, timezone, phone, password_hash, restaurant_name,"
                  " outlet_name, city, owner_name, code_hash, wrong_codes FROM signups WHERE ") +
              column + " = ? AND expires_ms > ?")
            .with(value, nowMillis());
    if (!s.step()) return std::nullopt;
    return PendingSignup{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4),  s.text(5),
                         s.text(6), s.text(7), s.text(8), s.text(9), s.text(10), s.integer(11)};
}

// A slug is held by a finished workspace or by a pending request that has not expired, so an
// abandoned sign-up gives its name back after 30 minutes even if its row still exists.
bool slugInUse(Db& db, const std::string& slug, const std::string& exceptSignup) {
    auto t = db.prepare("SELECT 1 FROM tenants WHERE slug = ?").with(slug);
    if (t.step()) return true;
    auto p = db.prepare("SELECT 1 FROM signups WHERE slug = ? AND id <> ? AND expires_ms > ?")
                 .with(slug, exceptSignup, nowMillis());
    return p.step();
}

ApiError slugTaken() {
    return {409, "slug_taken", "This workspace address is already taken. Choose another one."};
}

ApiResult<json::value> config(Context& c) {
    return json::object{{"open", signupEffectivelyOpen(c.app.config(), signupPolicy(c.db))}};
}

// A bounded, squashed name: `label` names it in the refusal.
std::string boundedName(BodyReader& r, std::string_view field, const std::string& label,
                        std::size_t min, std::size_t max) {
    // Length is measured after squashing and in code points, so padding does not count and an
    // accented letter stored as one code point counts once. The value is returned even when
    // refused; the caller must test r.error() before using it.
    std::string value = squash(r.text(field, 400));
    if (!r.error() && (codePoints(value) < min || codePoints(value) > max))
        r.invalid(field, label + " must be " + std::to_string(min) + " to " + std::to_string(max) +
                             " characters");
    return value;
}

ApiResult<json::value> startSignup(Context& c) {
    BodyReader r(c.body);
    std::string email = lowerAscii(trim(r.text("email", 400)));
    std::string slug = lowerAscii(trim(r.text("workspace_slug", 200)));
    std::string trap = trim(r.optionalText("website", 400).value_or(""));
    if (r.error()) return std::unexpected(*r.error());
    // A form filled in by a robot: it is told what a person is told, and
    // nothing is created or sent.
    if (!trap.empty())
        return json::object{
            {"signup_id", "sgn_" + randomHex(16)}, {"email", email}, {"workspace_slug", slug}};

    if (!signupEffectivelyOpen(c.app.config(), signupPolicy(c.db)))
        return std::unexpected(closed());
    // From here on problems are recorded in the reader and returned together at one exit below.
    // The value rules mostly run only while there is no error, so a field that could not be read
    // is not also judged by its content.
    if (!validEmail(email)) r.invalid("email", "Enter a valid email address");
    if (!validWorkspaceSlug(slug))
        r.invalid("workspace_slug",
                  "Workspace address must be 2 to 63 lowercase letters, digits or single hyphens, "
                  "and not a reserved word");
    std::string timezone = r.text("timezone", 64);
    if (!r.error() && !knownTimezone(timezone)) r.invalid("timezone", "Choose a time zone");
    std::string phone = trim(r.text("phone", 40));
    if (!r.error() && !validPhone(phone)) r.invalid("phone", "Enter a valid phone number");
    std::string password = r.text("password", 1024);
    // Counted in UTF-16 units, the way JavaScript measures string length. A character outside the
    // basic plane counts as two, so seven emoji of one code point each reach the minimum of 14.
    if (!r.error() && (utf16Units(password) < 14 || utf16Units(password) > 1024))
        r.invalid("password", "Password must be at least 14 characters");
    std::string restaurant = boundedName(r, "restaurant_name", "Restaurant name", 2, 80);
    std::string outlet = boundedName(r, "outlet_name", "Outlet name", 1, 80);
    std::string city = boundedName(r, "city", "City", 2, 80);
    std::string owner = boundedName(r, "owner_name", "Your name", 2, 80);
    if (r.error()) return std::unexpected(*r.error());

    // The limit per remote address comes after validation, so a mistyped form does not reach it,
    // and before hashing, so a refused request does not pay for the hash. The same wait fills both
    // the sentence and the retry value.
    if (auto wait = c.app.admitSignup(c.req.remoteAddress)) {
        ApiError limited{
            429, "too_many_signups",
            "Too many new sign-ups right now. Try again in " + waitInWords(*wait) + "."};
        limited.retryAfterSeconds = *wait;
        return std::unexpected(limited);
    }
    // Hashed while only reading: the costly hash never holds the write lock.
    std::string passwordHash = hashPassword(password);
    // The hourly count, the slug check and the insert share this write transaction. Done outside
    // it, two simultaneous requests could both find the slug free.
    startWriting(c.db);
    forgetStale(c.db);
    if (overHourlyLimit(c.db, email, "signup"))
        return refuse(
            429, "too_many_signups",
            "Too many sign-ups for this email address in the last hour. Try again later.");
    // Starting again with the same address replaces the pending sign-up, so a
    // mail that never arrived does not keep its workspace name taken.
    c.db.prepare("DELETE FROM signups WHERE email = ?").with(email).run();
    // This must follow the delete above: otherwise a person starting again with the same slug
    // would be blocked by their own earlier request.
    if (slugInUse(c.db, slug, "")) return std::unexpected(slugTaken());

    std::string id = "sgn_" + randomHex(16);
    // The plain code and token exist only here and in the mail. The row gets their digests, so a
    // lost mail cannot be repeated from it and resend has to make new ones.
    std::string code = sixDigits();
    std::string token = randomToken();
    c.db.prepare(
            "INSERT INTO signups (id, email, slug, timezone, phone, password_hash, "
            "restaurant_name, outlet_name, city,"
            " owner_name, code_hash, link_hash, created_ms, expires_ms) VALUES (?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?)")
        .with(id, email, slug, timezone, phone, passwordHash, restaurant, outlet, city, owner,
              codeDigest(id, code), sha256Hex(token), nowMillis(), nowMillis() + kSignupLifetimeMs)
        .run();
    countAttempt(c.db, email, "signup");
    sendVerification(c, id, email, code, token);
    return json::object{{"signup_id", id}, {"email", email}, {"workspace_slug", slug}};
}

// Keeps the id and the entered details but renews everything about the proof: new code, new link,
// wrong_codes back to 0 and a full 30 minutes from now. This is also the way out for someone
// locked by too many wrong codes. An expired request cannot be revived; it has to start again.
ApiResult<json::value> resend(Context& c) {
    BodyReader r(c.body);
    std::string id = r.text("signup_id", 128);
    if (r.error()) return std::unexpected(*r.error());
    if (!signupEffectivelyOpen(c.app.config(), signupPolicy(c.db)))
        return std::unexpected(closed());
    auto pending = findPending(c.db, "id", id);
    if (!pending) return std::unexpected(expired());
    if (overHourlyLimit(c.db, pending->email, "resend"))
        return refuse(
            429, "too_many_resends",
            "Too many new codes for this email address in the last hour. Try again later.");
    std::string code = sixDigits();
    std::string token = randomToken();
    // The new email replaces the old one: its code and link stop working.
    c.db.prepare(
            "UPDATE signups SET code_hash = ?, link_hash = ?, wrong_codes = 0, expires_ms = ? "
            "WHERE id = ?")
        .with(codeDigest(id, code), sha256Hex(token), nowMillis() + kSignupLifetimeMs, id)
        .run();
    countAttempt(c.db, pending->email, "resend");
    sendVerification(c, id, pending->email, code, token);
    return json::object{};
}

// How the newest verification email of a sign-up fared, for the page.
ApiResult<json::value> mailState(Context& c) {
    // The id comes from the {id} part of the route's path, so the two names must match. A sign-up
    // without a mail status gets the same answer as an expired one.
    auto status = mailStatus(c.db, c.params.at("id"));
    if (!status) return std::unexpected(expired());
    json::object answer{{"state", status->state}};
    if (!status->message.empty()) answer["message"] = status->message;
    return answer;
}

// Turns a confirmed request into a tenant, outlet, kitchen station, owner and workspace record.
// The caller has already proved the email and checked the slug. Parents are inserted before the
// rows that point at them, and all of it has to stay in one transaction so that no half-built
// workspace remains.
json::value createWorkspace(Context& c, const PendingSignup& p) {
    // The policy is read at confirmation, so a change of the approval setting also applies to
    // requests that were already pending.
    SignupPolicy policy = signupPolicy(c.db);
    std::string tenantId = "tnt_" + randomHex(8);
    std::string outletId = "out_" + randomHex(8);
    std::string userId = "usr_" + randomHex(8);
    c.db.prepare(
            "INSERT INTO tenants (id, slug, name, brand_name, primary_color, currency) VALUES (?, "
            "?, ?, ?, ?, 'INR')")
        .with(tenantId, p.slug, p.restaurant, p.restaurant, "#226b5e")
        .run();
    c.db.prepare(
            "INSERT INTO outlets (id, tenant_id, name, timezone, position) VALUES (?, ?, ?, ?, 0)")
        .with(outletId, tenantId, p.outlet, p.timezone)
        .run();
    c.db.prepare(
            "INSERT INTO stations (id, outlet_id, name, sort_order) VALUES ('kitchen', ?, "
            "'Kitchen', 0)")
        .with(outletId)
        .run();
    c.db.prepare(
            "INSERT INTO users (id, tenant_id, email, name, role, password_hash) VALUES (?, ?, ?, "
            "?, 'owner', ?)")
        .with(userId, tenantId, p.email, p.owner, p.passwordHash)
        .run();
    c.db.prepare("INSERT INTO user_outlets (user_id, outlet_id) VALUES (?, ?)")
        .with(userId, outletId)
        .run();
    std::string status = policy.requireApproval ? "pending_approval" : "active";
    c.db.prepare(
            "INSERT INTO signup_workspaces (tenant_id, status, owner_user_id, owner_phone, city, "
            "created_at)"
            " VALUES (?, ?, ?, ?, ?, ?)")
        .with(tenantId, status, userId, p.phone, p.city, nowIso())
        .run();
    // Removing the request is what makes the code and the link work once: a second try finds no
    // row and gets the expired answer.
    c.db.prepare("DELETE FROM signups WHERE id = ?").with(p.id).run();

    json::object answer{{"workspace_slug", p.slug}, {"status", status}};
    // Only an active workspace signs its owner in at once; one awaiting approval gets its status
    // and no session. The sessions table holds the token's digest, and the plain token leaves only
    // in this answer.
    if (status == "active") {
        std::string token = randomToken();
        c.db.prepare("INSERT INTO sessions (token_hash, user_id, created_at) VALUES (?, ?, ?)")
            .with(sha256Hex(token), userId, nowIso())
            .run();
        answer["session"] = sessionJson(c.db, userId, token);
    }
    return answer;
}

ApiResult<json::value> verify(Context& c) {
    BodyReader r(c.body);
    // A token takes precedence: when it is present, signup_id and code are not even read, so a
    // request from the link needs no other field.
    auto token = r.optionalText("token", 128);
    std::string id = token ? std::string() : r.text("signup_id", 128);
    std::string code = token ? std::string() : r.text("code", 16);
    if (r.error()) return std::unexpected(*r.error());
    if (!signupEffectivelyOpen(c.app.config(), signupPolicy(c.db)))
        return std::unexpected(closed());

    std::optional<PendingSignup> pending;
    if (token) {
        // The link is looked up by its digest, so there is no near miss to count, and it still
        // works after the code has been locked.
        pending = findPending(c.db, "link_hash", sha256Hex(*token));
        if (!pending) return std::unexpected(expired());
    } else {
        pending = findPending(c.db, "id", id);
        if (!pending) return std::unexpected(expired());
        // Tested before the code is compared. Wrong tries one to five raise the counter to 5; from
        // the sixth on even the right code is refused until resend resets it.
        if (pending->wrongCodes >= kMaxWrongCodes)
            return refuse(429, "too_many_attempts",
                          "Too many wrong codes. Send a new code or open the link in the email.");
        // Anything but exactly six digits counts as a wrong try too, so 12345 uses up one of the
        // five just as a wrong 123456 does.
        bool shaped = code.size() == 6 && code.find_first_not_of("0123456789") == std::string::npos;
        if (!shaped || !sameDigest(codeDigest(pending->id, code), pending->codeHash)) {
            c.db.prepare("UPDATE signups SET wrong_codes = wrong_codes + 1 WHERE id = ?")
                .with(pending->id)
                .run();
            // Without this the refusal below would undo the increment, and the limit would never
            // be reached.
            keepCounted(c.db);
            return refuse(400, "invalid_code",
                          "That code is not correct. Check the latest email and try again.");
        }
    }
    // Checked again because a workspace may have taken the slug since the request began. Other
    // pending requests do not matter here: the first to confirm gets the name.
    if (c.db.prepare("SELECT 1 FROM tenants WHERE slug = ?").with(pending->slug).step())
        return std::unexpected(slugTaken());
    return createWorkspace(c, *pending);
}

}  // namespace

SignupPolicy signupPolicy(Db& db) {
    auto s = db.prepare("SELECT open, require_approval FROM signup_settings WHERE id = 1");
    // Without the settings row the defaults apply, which means closed.
    if (!s.step()) return {};
    return {s.integer(0) != 0, s.integer(1) != 0};
}

bool signupEffectivelyOpen(const Config& config, const SignupPolicy& policy) {
    return policy.open && !config.mailFrom.empty();
}

void keepCounted(Db& db) { startWriting(db); }

void addPublicSignupRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/public/signup/config",
                .access = Access::Public,
                .handler = config});
    routes.add({.method = "POST",
                .path = "/public/signup",
                .access = Access::Public,
                .handler = startSignup});  // writes after startWriting
    // resend and verify write without first calling startWriting as startSignup does, so their
    // routes are marked as commands.
    routes.add({.method = "POST",
                .path = "/public/signup/resend",
                .access = Access::Public,
                .command = true,
                .handler = resend});
    routes.add({.method = "POST",
                .path = "/public/signup/verify",
                .access = Access::Public,
                .command = true,
                .handler = verify});
    routes.add({.method = "GET",
                .path = "/public/signup/{id}/mail",
                .access = Access::Public,
                .handler = mailState});
}

}  // namespace edge
