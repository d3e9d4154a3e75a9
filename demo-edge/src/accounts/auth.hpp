#pragma once
#include "core/app.hpp"

namespace edge {

// The session record: the answer to a sign-in and to GET /session.
json::object sessionJson(Db& db, const std::string& userId, const std::string& token);

}  // namespace edge
