/*
 * Works out who sends a request and whether the route is open to them. The bearer token is hashed
 * and looked up, then the session and account, the role and the outlet are checked in that order,
 * and the first failure is the answer: 401 for the session, 403 for the rest. Nothing is written
 * here; the returned Staff only notes that the session's last use is due for saving.
 */
#include "core/session.hpp"

#include "core/body.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/retention.hpp"

#include <algorithm>

namespace edge {
namespace {

// One answer for a missing, unknown, revoked or expired token, so the caller cannot tell which it
// was.
ApiError expired() {
    return {401, "session_expired", "Your session is no longer valid. Sign in again."};
}

}  // namespace

std::string bearerToken(const ApiRequest& request) {
    std::string value = request.header("authorization");
    constexpr std::string_view scheme = "Bearer ";
    // Besides refusing a header without a token, this keeps the loop below inside `value`.
    if (value.size() <= scheme.size()) return {};
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(value[i])) !=
            std::tolower(static_cast<unsigned char>(scheme[i])))
            return {};
    return trim(std::string_view(value).substr(scheme.size()));
}

ApiResult<Staff> authenticate(Db& db, const ApiRequest& request, const Route& route) {
    if (route.access == Access::Public) return Staff{};
    std::string token = bearerToken(request);
    if (token.empty()) return std::unexpected(expired());
    Staff staff;
    // The sessions table is searched by the token's hash, never by the token itself.
    staff.tokenHash = sha256Hex(token);
    auto s = db.prepare(
                   "SELECT u.id, u.tenant_id, u.role, u.active, s.revoked_at IS NOT NULL,"
                   " s.created_ms, s.last_used_ms FROM sessions s"
                   " JOIN users u ON u.id = s.user_id WHERE s.token_hash = ?")
                 .with(staff.tokenHash);
    if (!s.step()) return std::unexpected(expired());
    staff.userId = s.text(0);
    staff.tenantId = s.text(1);
    staff.role = s.text(2);
    std::int64_t now = nowMillis();
    // A session counts as revoked after a sign-out, when its user is not active, or when it has
    // expired.
    bool revoked =
        s.integer(4) != 0 || s.integer(3) != 1 || sessionExpired(s.integer(5), s.integer(6), now);
    // A dead session can still pass below for a repeated sign-out, so it is kept from being
    // touched here.
    staff.touchSession = !revoked && sessionNeedsTouch(s.integer(6), now);
    // Signing out twice is the same sign-out: a repeat after a lost answer
    // must not be told the session is invalid.
    if (revoked && !(request.method == "POST" && request.path == "/api/v1/auth/logout"))
        return std::unexpected(expired());

    // An empty role list lets every signed-in role through.
    if (!route.roles.empty() &&
        std::find(route.roles.begin(), route.roles.end(), staff.role) == route.roles.end())
        return std::unexpected(ApiError{403, "forbidden", "Your role does not allow this action."});

    if (route.access == Access::Outlet) {
        std::string outlet = trim(request.header("x-outlet-id"));
        if (outlet.empty())
            return std::unexpected(
                ApiError{403, "outlet_required", "Choose an outlet for this request."});
        // A deactivated outlet takes no work from anyone until it is reactivated.
        auto m = db.prepare(
                       "SELECT 1 FROM user_outlets uo JOIN outlets o ON o.id = uo.outlet_id"
                       " WHERE uo.user_id = ? AND uo.outlet_id = ? AND o.active = 1")
                     .with(staff.userId, outlet);
        if (!m.step())
            return std::unexpected(
                ApiError{403, "outlet_forbidden", "This account has no access to that outlet."});
        // Set only after the membership query has found the outlet, so handlers can filter by it.
        staff.outletId = outlet;
    }
    return staff;
}

}  // namespace edge
