#pragma once
// Query strings of GET requests: name=value pairs, percent- and plus-decoded.
#include <map>
#include <string>
#include <string_view>

namespace edge {

using QueryParams = std::map<std::string, std::string>;

// The first value of each name wins; a malformed escape is kept as written.
QueryParams parseQuery(std::string_view query);

}  // namespace edge
