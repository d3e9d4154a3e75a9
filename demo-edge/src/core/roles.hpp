#pragma once
// Who may call a route: each set of staff roles, named once.
#include <string>
#include <vector>

namespace edge {

inline const std::vector<std::string> kAllRoles = {"owner", "manager", "cashier", "captain",
                                                   "kitchen"};
// Front of house: everyone but the kitchen.
inline const std::vector<std::string> kFrontRoles = {"owner", "manager", "cashier", "captain"};
// Whoever takes money.
inline const std::vector<std::string> kCashRoles = {"owner", "manager", "cashier"};
// Whoever works the kitchen display.
inline const std::vector<std::string> kKitchenRoles = {"owner", "manager", "kitchen"};
inline const std::vector<std::string> kManagers = {"owner", "manager"};
inline const std::vector<std::string> kOwners = {"owner"};

}  // namespace edge
