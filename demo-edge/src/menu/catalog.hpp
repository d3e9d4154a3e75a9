#pragma once
// The outlet's menu as every menu screen reads it, staff and guests alike.
#include "storage/db.hpp"

#include <boost/json.hpp>

#include <string>

namespace edge {

namespace json = boost::json;

// Every dish of the outlet in menu order, with its active option groups and photo.
json::array menuItemsJson(Db& db, const std::string& outletId);

}  // namespace edge
