#pragma once
#include "core/app.hpp"

namespace edge {

// Checks the bearer token, the role and (for outlet routes) that
// X-Outlet-ID names one of the session's outlets.
ApiResult<Staff> authenticate(Db& db, const ApiRequest& request, const Route& route);

// The session record: the answer to a sign-in and to GET /session.
json::object sessionJson(Db& db, const std::string& userId, const std::string& token);

}  // namespace edge
