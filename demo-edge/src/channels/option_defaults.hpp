#pragma once
// The choice a delivery order takes for a dish's required option group when
// the platform sends none. Platforms rarely carry an outlet's option groups,
// so the owner picks it once per dish and group, for every channel.
#include "core/app.hpp"

#include <map>
#include <string>

namespace edge {

// The outlet's active option groups per dish, as menuOptionGroups reads them.
using DishGroups = std::map<std::string, json::array>;

// The dish's required groups, each with its choices that can be sent now and
// the chosen default ("" when none is set or it can no longer be sent), and
// the names of the groups a channel order would be refused for.
struct ChannelChoices {
    json::array groups;
    json::array missing;
};
ChannelChoices channelChoices(Db& db, const std::string& outletId, const DishGroups& groups,
                              const std::string& menuItemId);

// Adds to a channel order line's `options` the default of every required
// group the platform left empty. A group left empty without a usable default
// is refused in the words the counter uses.
ApiResult<void> fillDefaults(Db& db, const std::string& outletId, const DishGroups& groups,
                             const std::string& menuItemId, const std::string& dishName,
                             json::array& options);

// PUT /aggregators/option-defaults/{menu_item_id}/{group_id}
ApiResult<json::value> setOptionDefault(Context& c);

}  // namespace edge
