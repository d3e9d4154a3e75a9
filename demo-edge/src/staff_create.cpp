// Creating a staff account at the owner's outlet, as the first-run setup
// does. Where the pages differ, the stricter rule holds: a password of 14 to
// 1,024 bytes in UTF-8 and one of the four roles below the owner.
#include "signup.hpp"

#include "body.hpp"
#include "crypto.hpp"
#include "signup_rules.hpp"

namespace edge {
namespace {

const std::vector<std::string> kStaffRoles = {"manager", "cashier", "captain", "kitchen"};

ApiResult<json::value> createStaff(Context& c) {
  BodyReader r(c.body);
  std::string name = squash(r.text("name", 400));
  std::string email = lowerAscii(trim(r.text("email", 400)));
  std::string role = r.oneOf("role", kStaffRoles);
  std::string password = r.text("password", 1024);
  if (r.error()) return std::unexpected(*r.error());
  if (codePoints(name) < 1 || codePoints(name) > 80) return refuse(400, "invalid_request", "Name must be 1 to 80 characters");
  if (!validEmail(email)) return refuse(400, "invalid_request", "Enter the staff member’s email");
  if (password.size() < 14 || password.size() > 1024)
    return refuse(400, "invalid_request", "Temporary password must be 14 to 1,024 bytes");

  auto existing = c.db.prepare("SELECT 1 FROM users WHERE tenant_id = ? AND email = ?").with(c.staff.tenantId, email);
  // An existing account keeps its credentials: creation never replaces them.
  if (existing.step())
    return refuse(409, "email_taken", "An account with this email already exists in this workspace.");
  std::string id = "usr_" + randomHex(8);
  c.db.prepare("INSERT INTO users (id, tenant_id, email, name, role, password_hash) VALUES (?, ?, ?, ?, ?, ?)")
      .with(id, c.staff.tenantId, email, name, role, hashPassword(password))
      .run();
  c.db.prepare("INSERT INTO user_outlets (user_id, outlet_id) VALUES (?, ?)").with(id, c.staff.outletId).run();
  return json::object{{"id", id},         {"email", email},
                      {"name", name},     {"role", role},
                      {"active", true},   {"outlet_ids", json::array{json::value(c.staff.outletId)}}};
}

}  // namespace

void addOnboardingStaffRoutes(Routes& routes) {
  routes.add("POST", "/staff", {Access::Outlet, {"owner"}, true, createStaff});
}

}  // namespace edge
