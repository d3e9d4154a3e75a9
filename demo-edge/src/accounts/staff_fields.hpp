#pragma once
// The fields of a new staff account, checked exactly as the owner's form
// checks them, so no caller can store what the page would refuse.
#include "core/api.hpp"

#include <string>
#include <string_view>

namespace edge {

struct NewStaff {
    std::string name;   // trimmed
    std::string email;  // trimmed, lower-case
    std::string role;
    std::string password;  // as typed
};

ApiResult<NewStaff> readNewStaff(const json::object& body);

// Control characters are C0, DEL and C1; white space is what a browser's
// \s matches.
bool hasControl(std::u32string_view text);
bool hasSpace(std::u32string_view text);
std::u32string decodeUtf8(std::string_view text);

}  // namespace edge
