#pragma once
#include "core/api.hpp"
#include "storage/db.hpp"

#include <optional>
#include <string>

namespace edge {

// Why a member of this workspace may not sign in now (a sign-up waiting for
// approval, a suspended workspace), or nullopt.
std::optional<ApiError> workspaceAdmission(Db& db, const std::string& userId);
bool isPlatformOperator(Db& db, const std::string& userId);

}  // namespace edge
