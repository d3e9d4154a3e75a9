#pragma once
// Strict reading of JSON request bodies: types are checked, limits applied,
// and unknown members ignored. The first problem is kept and reported as a
// 400 naming the field, so a handler checks once after reading. The bounds
// are the pages' own, so the edge holds every client to them.
#include "core/api.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace edge {

// The largest amount in minor units and the largest version a body may
// carry: far above any bill or edit count, far below overflow.
inline constexpr std::int64_t kMaxMoney = 9'000'000'000'000'000;
inline constexpr std::int64_t kMaxVersion = kMaxMoney;

// Parses the body as a JSON object; an empty body reads as {}.
ApiResult<json::object> parseObject(std::string_view body);

class BodyReader {
public:
    explicit BodyReader(const json::object& object) : object_(object) {}

    bool has(std::string_view name) const;
    // Text members: `maxChars` counts UTF-16 code units, as the pages' text
    // inputs do; control characters other than tab and line breaks are refused.
    std::string text(std::string_view name, std::size_t maxChars, bool required = true);
    std::optional<std::string> optionalText(std::string_view name, std::size_t maxChars);
    std::int64_t integer(std::string_view name, std::int64_t min, std::int64_t max,
                         bool required = true);
    std::optional<std::int64_t> optionalInteger(std::string_view name, std::int64_t min,
                                                std::int64_t max);
    std::optional<bool> optionalBool(std::string_view name);
    const json::array* array(std::string_view name, std::size_t maxItems, bool required = true);
    const json::object* object(std::string_view name, bool required = true);
    std::string oneOf(std::string_view name, const std::vector<std::string>& allowed,
                      bool required = true);

    void invalid(std::string_view name, std::string message);
    const std::optional<ApiError>& error() const { return error_; }

private:
    const json::value* find(std::string_view name, bool required);
    const json::object& object_;
    std::optional<ApiError> error_;
};

// Code points in valid UTF-8 (the JSON parser guarantees validity).
std::size_t codePoints(std::string_view text);
// Whether the text holds a C0, DEL or C1 control character (line breaks and
// tabs included).
bool hasControlCharacter(std::string_view text);
// UTF-16 code units, as the client's text inputs count length.
std::size_t utf16Units(std::string_view text);
std::string trim(std::string_view text);
std::string lowerAscii(std::string_view text);

}  // namespace edge
