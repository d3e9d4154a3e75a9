#pragma once
// The sign-up page's rules, enforced again by the edge: the page is a
// convenience, never the check.
#include <string>
#include <string_view>

namespace edge {

// 2–63 lowercase letters, digits and single inner hyphens; not reserved.
bool validWorkspaceSlug(std::string_view slug);
bool reservedWorkspaceSlug(std::string_view slug);
// 7–20 characters: an optional leading "+", then digits, spaces,
// parentheses and hyphens, with 7–15 digits in all.
bool validPhone(std::string_view phone);
// At most 254 characters in the page's pattern.
bool validEmail(std::string_view email);
// Every run of whitespace becomes one space; the ends are trimmed.
std::string squash(std::string_view text);
bool knownTimezone(std::string_view zone);

}  // namespace edge
