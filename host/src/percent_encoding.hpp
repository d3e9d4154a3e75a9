#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tabrix {

// Letters, digits and "-._~" stay, as do the bytes in `alsoKeep`; every
// other byte becomes %XX with upper-case hex.
std::string percentEncode(std::string_view text, std::string_view alsoKeep = {});

// Percent-decodes; nullopt for a malformed escape.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace tabrix
