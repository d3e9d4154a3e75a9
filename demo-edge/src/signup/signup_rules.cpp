/*
 * Decides whether sign-up values are acceptable, using functions that keep no changing state. Text
 * is expected in normal form: the slug check refuses capitals and outer spaces, so callers trim
 * and lowercase first, and names pass through squash before they are measured.
 */
#include "signup/signup_rules.hpp"

#include "signup/mail.hpp"

#include <algorithm>
#include <array>
#include <regex>

namespace edge {
namespace {

// The page's list: addresses of the service itself.
constexpr std::array<std::string_view, 19> kReserved{
    "admin",       "api",        "app",     "www",     "tabrix", "tabrix-app", "demo",
    "tabrix-demo", "other-demo", "signup",  "support", "help",   "platform",   "mail",
    "status",      "login",      "billing", "root",    "system"};

// Matching is exact and case-sensitive; a valid zone missing from this list is refused.
constexpr std::array<std::string_view, 9> kZones{
    "Asia/Kolkata",   "Asia/Dubai",    "Asia/Kathmandu",   "Asia/Dhaka", "Asia/Colombo",
    "Asia/Singapore", "Europe/London", "America/New_York", "UTC"};

}  // namespace

bool reservedWorkspaceSlug(std::string_view slug) {
    return std::find(kReserved.begin(), kReserved.end(), slug) != kReserved.end();
}

bool validWorkspaceSlug(std::string_view slug) {
    // The pattern sets characters and length, the lines below the hyphens: a-b passes, ab- and
    // a--b do not.
    static const std::regex pattern("^[a-z0-9][a-z0-9-]{1,62}$");
    if (!std::regex_match(slug.begin(), slug.end(), pattern)) return false;
    return !slug.ends_with('-') && slug.find("--") == std::string_view::npos &&
           !reservedWorkspaceSlug(slug);
}

// "+91 98765 43210" has 15 characters and 12 digits, so it passes. A plus anywhere but first is
// refused.
bool validPhone(std::string_view phone) {
    if (phone.size() < 7 || phone.size() > 20) return false;
    std::size_t digits = 0;
    for (std::size_t i = 0; i < phone.size(); ++i) {
        char c = phone[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '+' && i == 0)
            continue;
        else if (c != ' ' && c != '(' && c != ')' && c != '-')
            return false;
    }
    return digits >= 7 && digits <= 15;
}

bool validEmail(std::string_view email) { return plainMailAddress(email); }

std::string squash(std::string_view text) {
    std::string out;
    bool space = false;
    for (unsigned char c : text) {
        if (std::isspace(c)) {
            // A space is only remembered here and written before the next visible character, so
            // leading and trailing whitespace vanish.
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += static_cast<char>(c);
    }
    return out;
}

bool knownTimezone(std::string_view zone) {
    return std::find(kZones.begin(), kZones.end(), zone) != kZones.end();
}

}  // namespace edge
