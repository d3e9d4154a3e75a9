#include "accounts/auth.hpp"

#include "core/body.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "signup/signup.hpp"

#include <algorithm>

namespace edge {
namespace {

ApiError expired() {
    return {401, "session_expired", "Your session is no longer valid. Sign in again."};
}

std::string bearerToken(const ApiRequest& request) {
    std::string value = request.header("authorization");
    constexpr std::string_view scheme = "Bearer ";
    if (value.size() <= scheme.size()) return {};
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(value[i])) !=
            std::tolower(static_cast<unsigned char>(scheme[i])))
            return {};
    return trim(std::string_view(value).substr(scheme.size()));
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A hash of a password nobody has, so an unknown email costs as much time
// as a wrong password and does not reveal which accounts exist.
const std::string& decoyHash() {
    static const std::string hash = hashPassword(randomToken());
    return hash;
}

ApiResult<json::value> login(Context& c) {
    BodyReader r(c.body);
    std::string slug = lower(trim(r.text("tenant_slug", 63)));
    std::string email = lower(trim(r.text("email", 254)));
    std::string password = r.text("password", 1024);
    if (r.error()) return std::unexpected(*r.error());

    auto s = c.db.prepare(
                     "SELECT u.id, u.password_hash, u.active FROM users u JOIN tenants t ON t.id = "
                     "u.tenant_id"
                     " WHERE t.slug = ? AND u.email = ?")
                 .with(slug, email);
    bool found = s.step();
    std::string stored = found ? s.text(1) : decoyHash();
    bool valid = verifyPassword(password, stored);
    if (!found || !valid || s.integer(2) != 1)
        return refuse(401, "invalid_credentials",
                      "The workspace, email address or password is not correct.");

    std::string userId = s.text(0);
    if (auto refused = workspaceAdmission(c.db, userId)) return std::unexpected(*refused);
    std::string token = randomToken();
    c.db.prepare("INSERT INTO sessions (token_hash, user_id, created_at) VALUES (?, ?, ?)")
        .with(sha256Hex(token), userId, nowIso())
        .run();
    return sessionJson(c.db, userId, token);
}

ApiResult<json::value> logout(Context& c) {
    c.db.prepare("UPDATE sessions SET revoked_at = ? WHERE token_hash = ? AND revoked_at IS NULL")
        .with(nowIso(), c.staff.tokenHash)
        .run();
    return json::object{};
}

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
    if (!u.text(8).empty()) tenant["logo_url"] = u.text(8);
    json::array outlets;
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

ApiResult<Staff> authenticate(Db& db, const ApiRequest& request, const Route& route) {
    if (route.access == Access::Public) return Staff{};
    std::string token = bearerToken(request);
    if (token.empty()) return std::unexpected(expired());
    Staff staff;
    staff.tokenHash = sha256Hex(token);
    auto s =
        db.prepare(
              "SELECT u.id, u.tenant_id, u.role, u.active, s.revoked_at IS NOT NULL FROM sessions s"
              " JOIN users u ON u.id = s.user_id WHERE s.token_hash = ?")
            .with(staff.tokenHash);
    if (!s.step()) return std::unexpected(expired());
    staff.userId = s.text(0);
    staff.tenantId = s.text(1);
    staff.role = s.text(2);
    bool revoked = s.integer(4) != 0 || s.integer(3) != 1;
    // Signing out twice is the same sign-out: a repeat after a lost answer
    // must not be told the session is invalid.
    if (revoked && !(request.method == "POST" && request.path == "/api/v1/auth/logout"))
        return std::unexpected(expired());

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
        staff.outletId = outlet;
    }
    return staff;
}

void addAuthRoutes(Routes& routes) {
    routes.add("POST", "/auth/login", {Access::Public, {}, true, login});
    routes.add("POST", "/auth/logout", {Access::Session, {}, true, logout});
    routes.add("GET", "/session", {Access::Session, {}, false, session});
}

}  // namespace edge
