#pragma once
#include "storage/db.hpp"

#include <optional>
#include <string>
#include <vector>

namespace edge {

struct DemoAccount {
    std::string email;
    std::string role;
    std::string password;  // as set at seeding; empty when not known now
};

// Seeds the demo tenant once (a no-op when it exists). Every account gets
// `password` when given, else its own generated one, returned so it can be
// shown once.
std::vector<DemoAccount> seedDemo(Db& db, const std::string& capabilityKey,
                                  const std::optional<std::string>& password);

// Seeds the demo option groups (and a thali to carry the combo) and, with
// `menuSize` above the demo menu, fills the first outlet's menu up to it.
void seedMenuOptions(Db& db, int menuSize);

constexpr const char* kDemoTenantId = "tnt_demo";
constexpr const char* kDemoSlug = "demo";

}  // namespace edge
