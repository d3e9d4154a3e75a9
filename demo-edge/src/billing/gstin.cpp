/*
 * Checks GST identification numbers and names the state they belong to. checkGstin goes from shape
 * to state to check character, and each step relies on the one before. State lookups share one
 * table, and the check character is computed over one 36-character alphabet. typedGstin prepares
 * raw input, since the checks accept upper case only.
 */
#include "billing/gstin.hpp"

#include "core/body.hpp"

#include <array>
#include <cctype>
#include <regex>

namespace edge {
namespace {

// Codes 25 and 28 are not in the table, so checkGstin turns down numbers that begin with them.
constexpr std::array<GstState, 37> kStates{{
    {"01", "Jammu and Kashmir"},
    {"02", "Himachal Pradesh"},
    {"03", "Punjab"},
    {"04", "Chandigarh"},
    {"05", "Uttarakhand"},
    {"06", "Haryana"},
    {"07", "Delhi"},
    {"08", "Rajasthan"},
    {"09", "Uttar Pradesh"},
    {"10", "Bihar"},
    {"11", "Sikkim"},
    {"12", "Arunachal Pradesh"},
    {"13", "Nagaland"},
    {"14", "Manipur"},
    {"15", "Mizoram"},
    {"16", "Tripura"},
    {"17", "Meghalaya"},
    {"18", "Assam"},
    {"19", "West Bengal"},
    {"20", "Jharkhand"},
    {"21", "Odisha"},
    {"22", "Chhattisgarh"},
    {"23", "Madhya Pradesh"},
    {"24", "Gujarat"},
    {"26", "Dadra and Nagar Haveli and Daman and Diu"},
    {"27", "Maharashtra"},
    {"29", "Karnataka"},
    {"30", "Goa"},
    {"31", "Lakshadweep"},
    {"32", "Kerala"},
    {"33", "Tamil Nadu"},
    {"34", "Puducherry"},
    {"35", "Andaman and Nicobar Islands"},
    {"36", "Telangana"},
    {"37", "Andhra Pradesh"},
    {"38", "Ladakh"},
    {"97", "Other Territory"},
}};

// A character's position is its value: '0' is 0, 'A' is 10, 'Z' is 35.
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace

std::optional<GstState> gstState(std::string_view codeOrGstin) {
    std::string_view code = codeOrGstin.substr(0, 2);
    for (const auto& s : kStates)
        if (s.code == code) return s;
    return std::nullopt;
}

std::string stateLabel(std::string_view gstin) {
    auto s = gstState(gstin);
    if (!s) return {};
    return std::string(s->name) + " (" + std::string(s->code) + ")";
}

// Each character's value is doubled at every second place; a product's two
// base-36 digits are added, and the check character tops the sum up to a
// multiple of 36.
char gstinCheckCharacter(std::string_view first14) {
    int sum = 0;
    for (std::size_t i = 0; i < first14.size() && i < 14; ++i) {
        auto value = kAlphabet.find(first14[i]);
        if (value == std::string_view::npos) return '?';
        int product = static_cast<int>(value) * (i % 2 == 0 ? 1 : 2);
        // 'Z' at a second place gives 35 × 2 = 70, which is 1 and 34 in base 36, so 35 is added.
        sum += product / 36 + product % 36;
    }
    // The outer remainder turns 36 into 0 when the sum is already a multiple of 36.
    return kAlphabet[static_cast<std::size_t>((36 - sum % 36) % 36)];
}

std::expected<void, std::string> checkGstin(std::string_view gstin) {
    static const std::regex shape("^\\d{2}[A-Z0-9]{10}[0-9A-Z]Z[0-9A-Z]$");
    if (!std::regex_match(gstin.begin(), gstin.end(), shape))
        return std::unexpected("Enter a valid 15-character GSTIN");
    if (!gstState(gstin))
        return std::unexpected("The GSTIN’s first two digits name no state or territory");
    // The shape test has fixed the length at 15, so index 14 exists.
    char check = gstinCheckCharacter(gstin.substr(0, 14));
    if (gstin[14] != check)
        return std::unexpected(std::string("The GSTIN’s check character is wrong: it should be ") +
                               check + " for these first 14 characters. Check the number.");
    return {};
}

std::string typedGstin(std::string_view text) {
    std::string out;
    // The unsigned char keeps toupper defined for bytes above 127.
    for (unsigned char ch : trim(text)) out += static_cast<char>(std::toupper(ch));
    return out;
}

}  // namespace edge
