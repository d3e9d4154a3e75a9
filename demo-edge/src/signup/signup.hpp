#pragma once
// Public sign-up, the platform's review of the workspaces it creates, and
// the owner's administration overview.
#include "core/app.hpp"

#include <optional>
#include <string>

namespace edge {

inline constexpr std::int64_t kSignupLifetimeMs = 30 * 60 * 1000;
inline constexpr int kMaxWrongCodes = 5;
inline constexpr int kMaxPerAddressPerHour = 5;

struct SignupPolicy {
    bool open = false;
    bool requireApproval = false;
};
SignupPolicy signupPolicy(Db& db);
// Open as stored, and only while verification mail has a sender.
bool signupEffectivelyOpen(const Config& config, const SignupPolicy& policy);

// Commits the work so far and opens a new write transaction: a refusal that
// must still count (a wrong code) survives the rollback of its answer.
void keepCounted(Db& db);

// The platform's own workspace with one operator account (once); returns the
// account when it was created now.
std::optional<DemoAccount> seedPlatformOperator(Db& db, const std::optional<std::string>& password);
inline constexpr const char* kPlatformSlug = "platform";
inline constexpr const char* kOperatorEmail = "operator@tabrix.example";

}  // namespace edge
