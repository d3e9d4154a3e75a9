#pragma once
// GST identification numbers: the state or territory their first two digits
// name, and the check character that ends them.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace edge {

struct GstState {
    std::string_view code;  // two digits
    std::string_view name;
};

// The state or territory of a GST state code ("29"), or of the first two
// characters of a GSTIN; nothing for a code no state has.
std::optional<GstState> gstState(std::string_view codeOrGstin);

// The GSTIN's state as printed, "Karnataka (29)"; empty for no state.
std::string stateLabel(std::string_view gstin);

// The check character a GSTIN's first fourteen characters call for.
char gstinCheckCharacter(std::string_view first14);

// A GSTIN as typed, trimmed and upper-cased.
std::string typedGstin(std::string_view text);

// A GSTIN as typed (already trimmed and upper-cased), or the message that
// says what is wrong with it.
std::expected<void, std::string> checkGstin(std::string_view gstin);

}  // namespace edge
