#pragma once
#include <string>

namespace edge {

// A demo account made at this start, shown once.
struct DemoAccount {
    std::string email;
    std::string role;
    std::string password;  // as set at seeding; empty when not known now
};

// The demo restaurant every seed fills.
constexpr const char* kDemoTenantId = "tnt_demo";
constexpr const char* kDemoSlug = "demo";

}  // namespace edge
