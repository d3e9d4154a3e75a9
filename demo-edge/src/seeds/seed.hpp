#pragma once
#include "core/demo_account.hpp"
#include "storage/db.hpp"

#include <optional>
#include <string>
#include <vector>

namespace edge {

// Seeds the demo tenant once (a no-op when it exists). Every account gets
// `password` when given, else its own generated one, returned so it can be
// shown once.
std::vector<DemoAccount> seedDemo(Db& db, const std::string& capabilityKey,
                                  const std::optional<std::string>& password);

// Seeds the demo option groups (and a thali to carry the combo) and, with
// `menuSize` above the demo menu, fills the first outlet's menu up to it.
void seedMenuOptions(Db& db, int menuSize);

// Gives the demo's required option groups the choice a delivery order
// takes when its platform sends none (the channels' tables must exist).
void seedChannelOptionDefaults(Db& db);

}  // namespace edge
