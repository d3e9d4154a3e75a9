// Staff administration by owners: the accounts of an outlet, new accounts,
// tenant-wide role and active changes, session revocation and outlet access.
// These writes carry no idempotency key, so each one states the role and
// active flag the owner saw and is refused (409) when they no longer hold.
#include "core/app.hpp"
#include "core/roles.hpp"
#include "accounts/routes.hpp"
#include "core/body.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/query.hpp"
#include "accounts/staff_fields.hpp"

#include <charconv>

namespace edge {
namespace {
// Both the default and the largest page size. The limit error in listStaff spells the number out,
// so change the two together.
constexpr std::int64_t kMaxPage = 100;

// The cursor is the last listed account's row; callers treat it as opaque.
std::string cursorFor(std::int64_t row) { return "s" + std::to_string(row); }

// Reads back what cursorFor writes: "s42" gives 42, while "s", "42", "s4x" and "s-1" give nothing.
// The size cap of 20 leaves room for the 's' and 19 digits, the length of the largest 64-bit
// value, and from_chars reports a value that still overflows.
std::optional<std::int64_t> rowFromCursor(std::string_view cursor) {
    if (cursor.size() < 2 || cursor.size() > 20 || cursor[0] != 's') return std::nullopt;
    std::int64_t row = 0;
    auto [end, ec] = std::from_chars(cursor.data() + 1, cursor.data() + cursor.size(), row);
    if (ec != std::errc() || end != cursor.data() + cursor.size() || row < 0) return std::nullopt;
    return row;
}

// Inactive outlets are included here, unlike in sessionJson, so the list shows every assignment.
// The id breaks ties between equal positions and keeps the order stable.
json::array outletIds(Db& db, const std::string& userId) {
    json::array ids;
    auto s = db.prepare(
                   "SELECT o.id FROM user_outlets uo JOIN outlets o ON o.id = uo.outlet_id WHERE "
                   "uo.user_id = ?"
                   " ORDER BY o.position, o.id")
                 .with(userId);
    while (s.step()) ids.push_back(json::string(s.text(0)));
    return ids;
}

struct Account {
    std::string id;
    std::string name;
    std::string email;
    std::string role;
    bool active = false;
};

json::object accountJson(Db& db, const Account& a) {
    return {{"id", a.id},     {"name", a.name},     {"email", a.email},
            {"role", a.role}, {"active", a.active}, {"outlet_ids", outletIds(db, a.id)}};
}

// The tenant condition makes an id from another workspace look the same as one that does not
// exist.
std::optional<Account> findAccount(Context& c, const std::string& id) {
    auto s =
        c.db.prepare(
                "SELECT id, name, email, role, active FROM users WHERE id = ? AND tenant_id = ?")
            .with(id, c.staff.tenantId);
    if (!s.step()) return std::nullopt;
    return Account{s.text(0), s.text(1), s.text(2), s.text(3), s.integer(4) == 1};
}

// Returns how many sessions this call ended; those revoked earlier keep their time and are not
// counted. The change count belongs to the latest write, so it must be read before another
// statement runs.
std::int64_t revokeSessions(Db& db, const std::string& userId) {
    db.prepare("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL")
        .with(nowIso(), userId)
        .run();
    return db.changes();
}

// Lists the accounts of the caller's current outlet in row order, a page at a time. Each page
// starts after the last row of the one before, so accounts added or removed between requests do
// not shift later pages.
ApiResult<json::value> listStaff(Context& c) {
    auto query = parseQuery(c.req.query);
    std::int64_t limit = kMaxPage;
    if (auto it = query.find("limit"); it != query.end()) {
        auto [end, ec] =
            std::from_chars(it->second.data(), it->second.data() + it->second.size(), limit);
        // Checking end as well as ec refuses trailing text: "20x" parses as 20 but stops before
        // the x.
        if (ec != std::errc() || end != it->second.data() + it->second.size() || limit < 1 ||
            limit > kMaxPage)
            return fieldError("limit", "The limit must be a whole number from 1 to 100.");
    }
    // Lies below the smallest row a cursor may name, so without a cursor the listing starts at the
    // beginning.
    std::int64_t after = -1;
    if (auto it = query.find("after"); it != query.end() && !it->second.empty()) {
        auto row = rowFromCursor(it->second);
        if (!row)
            return fieldError("after", "The staff listing cursor is not valid. Refresh staff.");
        after = *row;
    }
    // Asks for one row more than the page holds, which shows whether another page exists without a
    // second query.
    auto s = c.db.prepare(
                     "SELECT u.rowid, u.id, u.name, u.email, u.role, u.active FROM users u"
                     " JOIN user_outlets uo ON uo.user_id = u.id AND uo.outlet_id = ?"
                     " WHERE u.tenant_id = ? AND u.rowid > ? ORDER BY u.rowid LIMIT ?")
                 .with(c.staff.outletId, c.staff.tenantId, after, limit + 1);
    json::array staff;
    std::int64_t lastRow = after;
    bool more = false;
    while (s.step()) {
        // Reaching the extra row proves there is more, and it is not listed. With limit 2 and rows
        // 5, 8 and 11, the page holds 5 and 8, lastRow stays 8, and next_after is "s8". An empty
        // next_after marks the last page.
        if (static_cast<std::int64_t>(staff.size()) == limit) {
            more = true;
            break;
        }
        lastRow = s.integer(0);
        staff.push_back(
            accountJson(c.db, {s.text(1), s.text(2), s.text(3), s.text(4), s.integer(5) == 1}));
    }
    return json::object{{"outlet_id", c.staff.outletId},
                        {"permission_scope", "tenant"},
                        {"staff", std::move(staff)},
                        {"next_after", more ? cursorFor(lastRow) : std::string()}};
}

// Creates an active account and assigns it to the outlet the owner is working in. An existing
// email in the workspace is refused before anything is written, so a repeated request cannot reset
// a password or add an outlet.
ApiResult<json::value> createStaff(Context& c) {
    auto fields = readNewStaff(c.body);
    if (!fields) return std::unexpected(fields.error());
    // The email arrives already lower-cased from readNewStaff, and login lower-cases what is
    // typed, so both compare the same form.
    auto taken = c.db.prepare("SELECT 1 FROM users WHERE tenant_id = ? AND email = ?")
                     .with(c.staff.tenantId, fields->email);
    if (taken.step())
        return refuse(409, "email_taken",
                      "An account with this email address already exists. Its password and outlets "
                      "were not changed.");
    Account a{"usr_" + randomHex(12), fields->name, fields->email, fields->role, true};
    c.db.prepare(
            "INSERT INTO users (id, tenant_id, email, name, role, password_hash, active) VALUES "
            "(?, ?, ?, ?, ?, ?, 1)")
        .with(a.id, c.staff.tenantId, a.email, a.name, a.role, hashPassword(fields->password))
        .run();
    // Without this row the account would belong to no outlet and would not appear in any staff
    // listing, which joins on user_outlets.
    c.db.prepare("INSERT INTO user_outlets (user_id, outlet_id) VALUES (?, ?)")
        .with(a.id, c.staff.outletId)
        .run();
    return accountJson(c.db, a);
}

// The target of a change, checked against what the owner saw and against
// the owner's own outlets. Roles are tenant-wide, so an owner may change
// only accounts whose every outlet the owner runs.
ApiResult<Account> changeTarget(Context& c, BodyReader& r) {
    std::string expectedRole = r.oneOf("expected_role", kAllRoles);
    auto expectedActive = r.optionalBool("expected_active");
    // The flag has no usable default, so a missing value becomes an error. The comparison further
    // down dereferences it and relies on this check.
    if (!expectedActive) r.invalid("expected_active", "The field expected_active is required.");
    if (r.error()) return std::unexpected(*r.error());
    auto account = findAccount(c, c.params.at("id"));
    if (!account) return refuse(404, "not_found", "No such staff account.");
    // Looks for an outlet of the target that the caller does not have. If the target is in outlets
    // A and B and the caller only in A, the row for B is found and the change is refused. A target
    // without outlets yields no row and passes.
    auto foreign =
        c.db.prepare(
                "SELECT 1 FROM user_outlets t WHERE t.user_id = ? AND NOT EXISTS"
                " (SELECT 1 FROM user_outlets m WHERE m.user_id = ? AND m.outlet_id = t.outlet_id)")
            .with(account->id, c.staff.userId);
    if (foreign.step())
        return refuse(403, "forbidden", "Owner membership in every affected outlet is required.");
    // Compares the stored account with what the owner's page showed. A request based on an old
    // list, or a repeat of one that already took effect, stops here and does not overwrite newer
    // data.
    if (account->role != expectedRole || account->active != *expectedActive)
        return refuse(
            409, "staff_changed",
            "This account's role or active status changed since the staff list was read.");
    return *account;
}

// Looks for an active owner other than the target, so it must be asked before a change that
// removes the target from the active owners. It has to run in the same locked transaction as that
// change, or two owners demoting each other at once could both pass.
ApiResult<void> keepsAnOwner(Context& c, const Account& target) {
    auto others = c.db.prepare(
                          "SELECT 1 FROM users WHERE tenant_id = ? AND role = 'owner' AND active = "
                          "1 AND id <> ?")
                      .with(c.staff.tenantId, target.id);
    if (!others.step())
        return refuse(409, "last_owner",
                      "The workspace must keep at least one active owner. Nothing was changed.");
    return {};
}

// Applies one change per request, either a role or an active status, after changeTarget has
// checked the account. All refusals come before the update, and the answer shows the account as it
// stands afterwards.
ApiResult<json::value> changeStaff(Context& c) {
    BodyReader r(c.body);
    auto target = changeTarget(c, r);
    if (!target) return std::unexpected(target.error());
    std::string role = r.oneOf("role", kAllRoles, false);
    auto active = r.optionalBool("active");
    std::string scope = r.text("permission_scope", 16);
    if (r.error()) return std::unexpected(*r.error());
    // True when both or neither were sent. For a role alone the sides are false and true, so it
    // passes; with both they are false and false, with neither true and true, and the request is
    // refused. Here !active asks whether the field is absent, not whether its value is false.
    if (role.empty() == !active)
        return fieldError("role", "Send either a new role or a new active status.");
    if (scope != "tenant")
        return fieldError("permission_scope", "The permission scope must be tenant.");

    // A reference into target, so the updates below also change the copy that goes into the
    // answer.
    Account& a = *target;
    bool own = a.id == c.staff.userId;
    bool changed = false;
    if (!role.empty() && role != a.role) {
        // A disabled owner is not counted among the active owners, so changing that role cannot
        // remove the last one and needs no check. The check runs before the test for the caller's
        // own account, so a sole owner is told last_owner rather than forbidden.
        if (a.role == "owner" && a.active)
            if (auto kept = keepsAnOwner(c, a); !kept) return std::unexpected(kept.error());
        if (own) return refuse(403, "forbidden", "Owners cannot demote themselves.");
        c.db.prepare("UPDATE users SET role = ? WHERE id = ?").with(role, a.id).run();
        a.role = role;
        changed = true;
    }
    // A status equal to the stored one falls through without a write, leaves changed false and
    // keeps the sessions alive.
    if (active && *active != a.active) {
        if (!*active && a.role == "owner")
            if (auto kept = keepsAnOwner(c, a); !kept) return std::unexpected(kept.error());
        if (own) return refuse(403, "forbidden", "Owners cannot disable themselves.");
        c.db.prepare("UPDATE users SET active = ? WHERE id = ?").with(*active, a.id).run();
        a.active = *active;
        changed = true;
    }
    // Enabling again must not bring back a session that ended with the
    // disable, so every change ends them all.
    if (changed) revokeSessions(c.db, a.id);
    return accountJson(c.db, a);
}

// Passes the same checks as a role change, including the expected role and status. The caller's
// own account is not excluded, so an owner who names it also ends the session making this request.
ApiResult<json::value> revokeStaffSessions(Context& c) {
    BodyReader r(c.body);
    auto target = changeTarget(c, r);
    if (!target) return std::unexpected(target.error());
    std::int64_t count = revokeSessions(c.db, target->id);
    return json::object{{"id", target->id}, {"revoked_sessions", count}};
}

// Adds or removes one outlet for an account. Both directions share the checks on the target, the
// caller's own account and the outlet, and differ only in the final branch.
ApiResult<json::value> changeMembership(Context& c, bool assign) {
    BodyReader r(c.body);
    auto target = changeTarget(c, r);
    if (!target) return std::unexpected(target.error());
    std::string outlet = trim(r.text("outlet_id", 128));
    if (r.error()) return std::unexpected(*r.error());
    if (outlet.empty()) return fieldError("outlet_id", "Choose an outlet.");
    if (target->id == c.staff.userId)
        return refuse(403, "forbidden",
                      "Owners are assigned to new outlets automatically; change your own outlets "
                      "from another owner account.");
    // changeTarget covers the outlets the target already has; this covers the one named in the
    // request, which for an assignment is a new one. An outlet id that does not exist has no
    // membership row and gets the same refusal.
    auto runs = c.db.prepare("SELECT 1 FROM user_outlets WHERE user_id = ? AND outlet_id = ?")
                    .with(c.staff.userId, outlet);
    if (!runs.step())
        return refuse(403, "forbidden", "You can assign staff only to outlets you run.");
    auto assigned = c.db.prepare("SELECT 1 FROM user_outlets WHERE user_id = ? AND outlet_id = ?")
                        .with(target->id, outlet);
    bool isAssigned = assigned.step();
    if (assign) {
        if (isAssigned)
            return refuse(409, "already_assigned",
                          "The account is already assigned to this outlet.");
        // Only assignment needs an active account; a disabled one may still have outlets removed.
        if (!target->active)
            return refuse(409, "inactive", "Enable the account before assigning another outlet.");
        c.db.prepare("INSERT INTO user_outlets (user_id, outlet_id) VALUES (?, ?)")
            .with(target->id, outlet)
            .run();
    } else {
        if (!isAssigned)
            return refuse(409, "not_assigned", "The account is not assigned to this outlet.");
        // The outlet is known to be assigned at this point, so a list shorter than two means it is
        // the only one. An account in A and B may lose B, but then not A. Inactive outlets count
        // too, because outletIds includes them.
        if (outletIds(c.db, target->id).size() < 2)
            return refuse(409, "last_outlet",
                          "An account must keep at least one outlet; disable it instead.");
        c.db.prepare("DELETE FROM user_outlets WHERE user_id = ? AND outlet_id = ?")
            .with(target->id, outlet)
            .run();
    }
    // Ends the account's sessions in both directions, so the person signs in again and receives
    // the new outlet list.
    revokeSessions(c.db, target->id);
    return accountJson(c.db, *target);
}

// A route stores a plain function that takes only the Context, so these two wrappers supply the
// direction.
ApiResult<json::value> assignOutlet(Context& c) { return changeMembership(c, true); }
ApiResult<json::value> unassignOutlet(Context& c) { return changeMembership(c, false); }

}  // namespace

// All staff routes need an owner with a checked outlet. The listing is the only one not marked as
// a command, because the others write and depend on their checks and updates sharing one
// transaction.
void addStaffRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/staff",
                .access = Access::Outlet,
                .roles = kOwners,
                .handler = listStaff});
    routes.add({.method = "POST",
                .path = "/staff",
                .access = Access::Outlet,
                .roles = kOwners,
                .command = true,
                .handler = createStaff});
    routes.add({.method = "PATCH",
                .path = "/staff/{id}",
                .access = Access::Outlet,
                .roles = kOwners,
                .command = true,
                .handler = changeStaff});
    routes.add({.method = "POST",
                .path = "/staff/{id}/sessions/revoke",
                .access = Access::Outlet,
                .roles = kOwners,
                .command = true,
                .handler = revokeStaffSessions});
    routes.add({.method = "POST",
                .path = "/staff/{id}/memberships",
                .access = Access::Outlet,
                .roles = kOwners,
                .command = true,
                .handler = assignOutlet});
    routes.add({.method = "POST",
                .path = "/staff/{id}/memberships/remove",
                .access = Access::Outlet,
                .roles = kOwners,
                .command = true,
                .handler = unassignOutlet});
}

}  // namespace edge
