/*
 * Signs staff in and out and describes the current session. A sign-in passes the attempt limits,
 * takes a hashing slot, checks the password while only reading, and then turns to writing to
 * record the session. The database keeps just a hash of the session token, so the raw token exists
 * only in the answer and with the client. Sign-in and GET /session both answer through
 * sessionJson, so a client reads the same shape from either.
 */
#include "accounts/auth.hpp"
#include "core/roles.hpp"
#include "accounts/routes.hpp"

#include "accounts/admission.hpp"
#include "core/login_limits.hpp"
#include "core/body.hpp"
#include "core/rate_limit.hpp"
#include "core/session.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"

#include <algorithm>

namespace edge {
namespace {

// Works byte by byte. The unsigned char parameter matters because passing a negative char to
// std::tolower is undefined behaviour.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A hash of a password nobody has, so an unknown email costs as much time
// as a wrong password and does not reveal which accounts exist.
const std::string& decoyHash() {
    // A function-local static is initialised once even when several server threads arrive
    // together, so later unknown emails reuse the same hash.
    static const std::string hash = hashPassword(randomToken());
    return hash;
}

ApiResult<json::value> login(Context& c) {
    BodyReader r(c.body);
    std::string slug = lower(trim(r.text("tenant_slug", 63)));
    std::string email = lower(trim(r.text("email", 254)));
    std::string password = r.text("password", 1024);
    if (r.error()) return std::unexpected(*r.error());

    LoginLimits& limits = c.app.loginLimits();
    // The line break keeps the two parts apart, so slug "ab" with email "c" does not share a
    // counter with slug "a" and email "bc". Both parts are lower-cased first, so a change of case
    // does not open a fresh counter.
    std::string account = slug + "\n" + email;
    // This call already records the attempt as a failure. Returns below that come before succeeded
    // leave it counted.
    if (auto wait = limits.begin(account, c.req.remoteAddress)) {
        ApiError limited{429, "too_many_attempts",
                         "Too many sign-in attempts. Try again in " + waitInWords(*wait) + "."};
        limited.retryAfterSeconds = *wait;
        return std::unexpected(limited);
    }
    auto slot = limits.hashSlot();
    // Pressing on while every slot is busy counts like a failure: otherwise
    // many guessers at once would never reach the limit.
    if (!slot) {
        ApiError busy{503, "busy", "The outlet server is busy. Try again."};
        busy.retryAfterSeconds = 1;
        return std::unexpected(busy);
    }

    // Looked up and checked in a read transaction: the costly hash never
    // holds the write lock.
    auto s = c.db.prepare(
                     "SELECT u.id, u.password_hash, u.active FROM users u JOIN tenants t ON t.id = "
                     "u.tenant_id"
                     " WHERE t.slug = ? AND u.email = ?")
                 .with(slug, email);
    bool found = s.step();
    // An unknown email goes on to verifyPassword with the decoy, so the hashing work is done in
    // either case. The found flag still refuses it afterwards, whatever the comparison says.
    std::string stored = found ? s.text(1) : decoyHash();
    bool valid = verifyPassword(password, stored);
    bool active = found && s.integer(2) == 1;
    std::string userId = found ? s.text(0) : std::string();
    // Gives the hashing slot back as soon as the costly work is over, so that waiting for the
    // write lock does not keep others from signing in.
    slot.reset();
    // An unknown account, a wrong password and a disabled account share one answer, so the reply
    // does not tell them apart.
    if (!found || !valid || !active)
        return refuse(401, "invalid_credentials",
                      "The workspace, email address or password is not correct.");
    limits.succeeded(account, c.req.remoteAddress);

    startWriting(c.db);
    // The account may have been disabled between the read above and the start of writing, so its
    // active flag is read again before a session is created.
    auto still = c.db.prepare("SELECT 1 FROM users WHERE id = ? AND active = 1").with(userId);
    if (!still.step())
        return refuse(401, "invalid_credentials",
                      "The workspace, email address or password is not correct.");
    if (auto refused = workspaceAdmission(c.db, userId)) return std::unexpected(*refused);
    std::string token = randomToken();
    c.db.prepare("INSERT INTO sessions (token_hash, user_id, created_at) VALUES (?, ?, ?)")
        .with(sha256Hex(token), userId, nowIso())
        .run();
    return sessionJson(c.db, userId, token);
}

// Marks the session row as revoked and leaves it in place. The revoked_at IS NULL condition keeps
// the first revocation time if the row was already revoked.
ApiResult<json::value> logout(Context& c) {
    c.db.prepare("UPDATE sessions SET revoked_at = ? WHERE token_hash = ? AND revoked_at IS NULL")
        .with(nowIso(), c.staff.tokenHash)
        .run();
    return json::object{};
}

// The token is echoed from the request because the stored hash cannot be turned back into it.
ApiResult<json::value> session(Context& c) {
    return sessionJson(c.db, c.staff.userId, bearerToken(c.req));
}

}  // namespace

json::object sessionJson(Db& db, const std::string& userId, const std::string& token) {
    auto u = db.prepare(
                   "SELECT u.id, u.name, u.role, t.id, t.slug, t.name, t.brand_name, "
                   "t.primary_color, t.logo_url,"
                   " t.currency FROM users u JOIN tenants t ON t.id = u.tenant_id WHERE u.id = ?")
                 .with(userId);
    if (!u.step()) return {};
    json::object tenant{
        {"id", u.text(3)},         {"slug", u.text(4)},          {"name", u.text(5)},
        {"brand_name", u.text(6)}, {"primary_color", u.text(7)}, {"currency", u.text(9)}};
    // The logo_url key is left out when there is no logo, so clients must treat it as optional.
    if (!u.text(8).empty()) tenant["logo_url"] = u.text(8);
    json::array outlets;
    // Lists only active outlets, in their display position, so a user whose outlets are all
    // inactive gets an empty array.
    auto o = db.prepare(
                   "SELECT o.id, o.name, o.timezone FROM outlets o JOIN user_outlets uo ON "
                   "uo.outlet_id = o.id"
                   " WHERE uo.user_id = ? AND o.active = 1 ORDER BY o.position")
                 .with(userId);
    while (o.step())
        outlets.push_back(
            json::object{{"id", o.text(0)}, {"name", o.text(1)}, {"timezone", o.text(2)}});
    return json::object{
        {"token", token},
        {"user", json::object{{"id", u.text(0)}, {"name", u.text(1)}, {"role", u.text(2)}}},
        {"tenant", std::move(tenant)},
        {"outlets", std::move(outlets)},
        {"platform_operator", isPlatformOperator(db, userId)}};
}

void addAuthRoutes(Routes& routes) {
    // Not a command: it reads first and takes the write lock only to record
    // the session (see startWriting).
    routes.add(
        {.method = "POST", .path = "/auth/login", .access = Access::Public, .handler = login});
    routes.add({.method = "POST",
                .path = "/auth/logout",
                .access = Access::Session,
                .command = true,
                .handler = logout});
    routes.add(
        {.method = "GET", .path = "/session", .access = Access::Session, .handler = session});
}

}  // namespace edge
