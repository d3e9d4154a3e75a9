#pragma once
#include "core/app.hpp"

namespace edge {

// The token of `Authorization: Bearer …`, or empty.
std::string bearerToken(const ApiRequest& request);

// Checks the bearer token, the role and (for outlet routes) that
// X-Outlet-ID names one of the session's outlets.
ApiResult<Staff> authenticate(Db& db, const ApiRequest& request, const Route& route);

}  // namespace edge
