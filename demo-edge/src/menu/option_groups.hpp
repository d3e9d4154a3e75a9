#pragma once
// Option groups of dishes (add-ons, sizes, combo slots): their
// administration, the groups each dish offers on the menu, and the checking
// and pricing of the choices on an order line.
#include "core/api.hpp"
#include "storage/db.hpp"

#include <cstdint>
#include <map>
#include <string>

namespace edge {

// The active groups of every dish of an outlet, as the menu carries them:
// dish ID → groups in the outlet's group order.
std::map<std::string, json::array> menuOptionGroups(Db& db, const std::string& outletId);

struct LineOptions {
    json::array
        snapshots;  // {id, group, name, price_delta_minor}, group by group, choices in order
    std::int64_t deltaMinor = 0;
};

// Checks the chosen choice IDs of one order line against the dish's active
// groups and their rules, pricing each from the stored choice. `options` may
// be null (nothing chosen). A refusal is a 400 that names the dish.
ApiResult<LineOptions> resolveLineOptions(Db& db, const std::string& outletId,
                                          const std::string& menuItemId,
                                          const std::string& dishName, const json::value* options);

}  // namespace edge
