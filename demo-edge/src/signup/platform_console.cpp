// The platform operator's side of sign-up: the policy, the workspaces that
// sign-up created, and approving or suspending them. Operators are members
// of the platform's own workspace marked as such; nothing else grants it.
#include "signup/signup.hpp"
#include "core/roles.hpp"
#include "accounts/admission.hpp"
#include "signup/routes.hpp"

#include "core/body.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"

namespace edge {
namespace {

// The routes at the end of this file ask only for a session, so this check is what limits them to
// operators. Each handler must run it, directly or through reviewedWorkspace, before it reads or
// changes anything.
ApiResult<void> requireOperator(Context& c) {
    if (!isPlatformOperator(c.db, c.staff.userId))
        return refuse(403, "forbidden", "This account cannot administer sign-ups.");
    return {};
}

// effective_open is worked out from the configuration together with the policy, so it can differ
// from the stored "open" switch; the page gets both.
json::object policyJson(Context& c) {
    SignupPolicy policy = signupPolicy(c.db);
    const Config& config = c.app.config();
    return {{"open", policy.open},
            {"require_approval", policy.requireApproval},
            {"effective_open", signupEffectivelyOpen(config, policy)},
            {"mail_sender", config.mailFrom}};
}

ApiResult<json::value> getSettings(Context& c) {
    if (auto ok = requireOperator(c); !ok) return std::unexpected(ok.error());
    return policyJson(c);
}

// Replaces both switches together, so a request must carry both and cannot change one while
// leaving the other to chance.
ApiResult<json::value> patchSettings(Context& c) {
    if (auto ok = requireOperator(c); !ok) return std::unexpected(ok.error());
    BodyReader r(c.body);
    auto open = r.optionalBool("open");
    auto approval = r.optionalBool("require_approval");
    // Errors the reader has recorded are answered first; only then does an empty optional mean
    // that the field was left out.
    if (r.error()) return std::unexpected(*r.error());
    // Names the first missing field: with only "open" sent it points at require_approval, and with
    // neither it points at open.
    if (!open || !approval)
        return fieldError(open ? "require_approval" : "open",
                          "Send both open and require_approval as true or false.");
    c.db.prepare("UPDATE signup_settings SET open = ?, require_approval = ? WHERE id = 1")
        .with(*open, *approval)
        .run();
    // The answer is read back from the database, so it shows what was stored and the effective
    // state that follows from it.
    return policyJson(c);
}

// Answers two separate lists: workspaces that exist, and sign-ups still waiting for their email to
// be confirmed.
ApiResult<json::value> listSignups(Context& c) {
    if (auto ok = requireOperator(c); !ok) return std::unexpected(ok.error());
    json::array workspaces;
    // The columns are read by number below, so a change to this list must be matched there. The
    // joins drop a workspace whose tenant or owner row is gone, while the outlet count is a
    // subquery and can be 0 without losing the row. The tenant id settles the order of equal
    // creation times.
    auto w = c.db.prepare(
        "SELECT t.id, t.slug, t.brand_name, u.name, u.email, s.owner_phone, s.city, s.status, "
        "s.created_at,"
        " (SELECT COUNT(*) FROM outlets o WHERE o.tenant_id = t.id)"
        " FROM signup_workspaces s JOIN tenants t ON t.id = s.tenant_id JOIN users u ON u.id = "
        "s.owner_user_id"
        " ORDER BY s.created_at DESC, t.id");
    while (w.step())
        workspaces.push_back(json::object{{"tenant_id", w.text(0)},
                                          {"slug", w.text(1)},
                                          {"name", w.text(2)},
                                          {"owner_name", w.text(3)},
                                          {"owner_email", w.text(4)},
                                          {"owner_phone", w.text(5)},
                                          {"city", w.text(6)},
                                          {"status", w.text(7)},
                                          {"created_at", w.text(8)},
                                          {"outlets", w.integer(9)}});
    json::array pending;
    // Expired sign-ups are filtered by time here, so they vanish from the list even while their
    // rows remain in the table.
    auto p = c.db.prepare(
                     "SELECT id, slug, restaurant_name, email, city, expires_ms FROM signups WHERE "
                     "expires_ms > ?"
                     " ORDER BY created_ms DESC")
                 .with(nowMillis());
    while (p.step())
        pending.push_back(json::object{{"id", p.text(0)},
                                       {"slug", p.text(1)},
                                       {"restaurant_name", p.text(2)},
                                       {"email", p.text(3)},
                                       {"city", p.text(4)},
                                       {"expires_at", isoFromMillis(p.integer(5))}});
    return json::object{{"workspaces", std::move(workspaces)},
                        {"pending_verification", std::move(pending)}};
}

// Shared first step of approve and suspend. The operator check comes before the lookup, so other
// accounts get 403 whether or not the id exists. Looking in signup_workspaces, not tenants, means
// a workspace made another way answers 404; the platform's own, seeded below without such a row,
// cannot be suspended here.
ApiResult<std::string> reviewedWorkspace(Context& c) {
    if (auto ok = requireOperator(c); !ok) return std::unexpected(ok.error());
    const std::string& id = c.params.at("tenantId");
    auto s = c.db.prepare("SELECT 1 FROM signup_workspaces WHERE tenant_id = ?").with(id);
    if (!s.step())
        return refuse(404, "not_found", "No workspace created through sign-up has this id.");
    return id;
}

// Sets the status whatever it was before, so it also lifts a suspension, and repeating it changes
// nothing. Sessions revoked by suspend stay revoked: people have to sign in again.
ApiResult<json::value> approve(Context& c) {
    auto id = reviewedWorkspace(c);
    if (!id) return std::unexpected(id.error());
    c.db.prepare("UPDATE signup_workspaces SET status = 'active' WHERE tenant_id = ?")
        .with(*id)
        .run();
    return json::object{{"tenant_id", *id}, {"status", "active"}};
}

// Changes the status and then revokes the sessions of the tenant's users. Sessions already revoked
// are left out, so they keep their first revocation time, and a second call touches only sessions
// opened since.
ApiResult<json::value> suspend(Context& c) {
    auto id = reviewedWorkspace(c);
    if (!id) return std::unexpected(id.error());
    c.db.prepare("UPDATE signup_workspaces SET status = 'suspended' WHERE tenant_id = ?")
        .with(*id)
        .run();
    // Everyone in the workspace is signed out in the same step.
    c.db.prepare(
            "UPDATE sessions SET revoked_at = ? WHERE revoked_at IS NULL"
            " AND user_id IN (SELECT id FROM users WHERE tenant_id = ?)")
        .with(nowIso(), *id)
        .run();
    return json::object{{"tenant_id", *id}, {"status", "suspended"}};
}

}  // namespace

// Creates the platform workspace and its operator once. The result holds the plain password and is
// given only by the call that created the account; if the workspace exists, the answer is nullopt
// and a password passed in is ignored, so this cannot be used to change it.
std::optional<DemoAccount> seedPlatformOperator(Db& db,
                                                const std::optional<std::string>& password) {
    Transaction tx(db);
    // The slug alone decides whether seeding is done, which is enough because all rows below are
    // committed together.
    if (db.prepare("SELECT 1 FROM tenants WHERE slug = ?").with(kPlatformSlug).step())
        return std::nullopt;
    const char* tenantId = "tnt_platform";
    const char* outletId = "out_platform";
    const char* userId = "usr_platform_operator";
    // The order follows the references: tenant first, then its outlet and user, then the rows that
    // link them.
    db.prepare(
          "INSERT INTO tenants (id, slug, name, brand_name, primary_color, currency) VALUES (?, ?, "
          "?, ?, ?, 'INR')")
        .with(tenantId, kPlatformSlug, "Tabrix platform", "Tabrix platform", "#101b2d")
        .run();
    db.prepare(
          "INSERT INTO outlets (id, tenant_id, name, timezone, position) VALUES (?, ?, "
          "'Operations', 'UTC', 0)")
        .with(outletId, tenantId)
        .run();
    // Without a given password a random one is generated. Only its hash is stored, so the caller
    // must pass on the returned account or the password is lost.
    DemoAccount account{kOperatorEmail, "owner", password.value_or(randomPassword())};
    db.prepare(
          "INSERT INTO users (id, tenant_id, email, name, role, password_hash) VALUES (?, ?, ?, ?, "
          "'owner', ?)")
        .with(userId, tenantId, account.email, "Platform operator", hashPassword(account.password))
        .run();
    db.prepare("INSERT INTO user_outlets (user_id, outlet_id) VALUES (?, ?)")
        .with(userId, outletId)
        .run();
    // The "owner" role above belongs to the workspace; the operator mark is this separate row, and
    // an owner without it is not marked as an operator.
    db.prepare("INSERT INTO platform_operators (user_id) VALUES (?)").with(userId).run();
    tx.commit();
    return account;
}

// The three routes that change data are marked as commands, the two GET routes are not. The
// {tenantId} in the paths must keep that spelling, because reviewedWorkspace fetches the parameter
// by name.
void addPlatformRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/platform/signup-settings",
                .access = Access::Session,
                .handler = getSettings});
    routes.add({.method = "PATCH",
                .path = "/platform/signup-settings",
                .access = Access::Session,
                .command = true,
                .handler = patchSettings});
    routes.add({.method = "GET",
                .path = "/platform/signups",
                .access = Access::Session,
                .handler = listSignups});
    routes.add({.method = "POST",
                .path = "/platform/signups/{tenantId}/approve",
                .access = Access::Session,
                .command = true,
                .handler = approve});
    routes.add({.method = "POST",
                .path = "/platform/signups/{tenantId}/suspend",
                .access = Access::Session,
                .command = true,
                .handler = suspend});
}

}  // namespace edge
