/*
 * Turns a request body into a JSON object and reads typed, bounded members out of it, with text
 * helpers for lengths, trimming and control characters. The BodyReader methods look members up
 * through find(), which treats null as absent, and report problems through invalid(), which keeps
 * the first one. A failed read returns an empty value, zero or null pointer and reading goes on,
 * so a handler must look at error() before acting on what it read.
 */
#include "core/body.hpp"

namespace edge {

ApiResult<json::object> parseObject(std::string_view body) {
    // A body of nothing but whitespace also reads as {}, so missing fields are reported by name
    // later instead of as a syntax error here.
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return json::object{};
    boost::system::error_code ec;
    json::value value = json::parse(body, ec);
    if (ec) return refuse(400, "invalid_json", "The request body is not valid JSON.");
    if (!value.is_object())
        return refuse(400, "invalid_json", "The request body must be a JSON object.");
    return std::move(value.as_object());
}

std::size_t codePoints(std::string_view text) {
    std::size_t n = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9, and only C3
    // counts, giving 1.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

bool hasControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // U+0080 to U+009F are encoded as C2 80 to C2 9F. C2 A0, the no-break space, lies just
        // above and passes.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

// Adds up lead bytes only. "é" (C3 A9) gives 1, while an emoji such as F0 9F 98 80 gives 2.
std::size_t utf16Units(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue;
        n += c >= 0xF0 ? 2 : 1;  // a four-byte sequence is a surrogate pair
    }
    return n;
}

std::string trim(std::string_view text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool BodyReader::has(std::string_view name) const {
    auto it = object_.find(name);
    return it != object_.end() && !it->value().is_null();
}

void BodyReader::invalid(std::string_view name, std::string message) {
    // Later problems are dropped, so the order in which a handler reads its fields decides which
    // one the client hears about.
    if (!error_) error_ = ApiError{400, "invalid_request", std::move(message), std::string(name)};
}

const json::value* BodyReader::find(std::string_view name, bool required) {
    auto it = object_.find(name);
    if (it == object_.end() || it->value().is_null()) {
        if (required) invalid(name, "The field " + std::string(name) + " is required.");
        return nullptr;
    }
    // Points into the caller's object, which the reader only refers to; it must outlive both the
    // reader and this pointer.
    return &it->value();
}

std::string BodyReader::text(std::string_view name, std::size_t maxChars, bool required) {
    auto value = optionalText(name, maxChars);
    // Absence is tested here because optionalText looks the member up as not required. An empty
    // string counts as present, so "required" alone does not rule out "".
    if (!value && required && !error_)
        invalid(name, "The field " + std::string(name) + " is required.");
    return value.value_or(std::string());
}

std::optional<std::string> BodyReader::optionalText(std::string_view name, std::size_t maxChars) {
    const json::value* v = find(name, false);
    if (!v) return std::nullopt;
    if (!v->is_string()) {
        invalid(name, "The field " + std::string(name) + " must be text.");
        return std::nullopt;
    }
    std::string_view s = v->as_string();
    for (unsigned char c : s) {
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
            invalid(name, "The field " + std::string(name) + " contains a control character.");
            return std::nullopt;
        }
    }
    // The limit is inclusive and in UTF-16 units: with maxChars 4, two emoji of four bytes each
    // fit and a third does not.
    if (utf16Units(s) > maxChars) {
        invalid(name, "The field " + std::string(name) + " is longer than " +
                          std::to_string(maxChars) + " characters.");
        return std::nullopt;
    }
    return std::string(s);
}

std::int64_t BodyReader::integer(std::string_view name, std::int64_t min, std::int64_t max,
                                 bool required) {
    auto value = optionalInteger(name, min, max);
    if (!value && required && !error_)
        invalid(name, "The field " + std::string(name) + " is required.");
    // The 0 returned on absence or error may lie outside min..max, so it is no proof of a valid
    // value.
    return value.value_or(0);
}

std::optional<std::int64_t> BodyReader::optionalInteger(std::string_view name, std::int64_t min,
                                                        std::int64_t max) {
    const json::value* v = find(name, false);
    if (!v) return std::nullopt;
    std::optional<std::int64_t> n;
    // The parser picks the number's kind, so three cases are needed. An unsigned value above
    // INT64_MAX matches none of them and is refused as not whole.
    if (v->is_int64())
        n = v->as_int64();
    else if (v->is_uint64() && v->as_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
        n = static_cast<std::int64_t>(v->as_uint64());
    else if (v->is_double()) {
        // 12.0 is an integer in JSON's eyes; 12.5 is not.
        double d = v->as_double();
        // The bounds are 2^53 - 1 either way, beyond which a double no longer holds every integer
        // exactly. They are tested first because casting an out-of-range double is undefined. 12.5
        // casts to 12, which differs, so it is refused.
        if (d >= -9007199254740991.0 && d <= 9007199254740991.0 &&
            d == static_cast<double>(static_cast<std::int64_t>(d)))
            n = static_cast<std::int64_t>(d);
    }
    if (!n) {
        invalid(name, "The field " + std::string(name) + " must be a whole number.");
        return std::nullopt;
    }
    if (*n < min || *n > max) {
        invalid(name, "The field " + std::string(name) + " must be between " + std::to_string(min) +
                          " and " + std::to_string(max) + ".");
        return std::nullopt;
    }
    return n;
}

std::optional<bool> BodyReader::optionalBool(std::string_view name) {
    const json::value* v = find(name, false);
    if (!v) return std::nullopt;
    if (!v->is_bool()) {
        invalid(name, "The field " + std::string(name) + " must be true or false.");
        return std::nullopt;
    }
    // An explicit false comes back as a set optional, so callers can tell it from an absent
    // member.
    return v->as_bool();
}

const json::array* BodyReader::array(std::string_view name, std::size_t maxItems, bool required) {
    const json::value* v = find(name, required);
    if (!v) return nullptr;
    if (!v->is_array()) {
        invalid(name, "The field " + std::string(name) + " must be a list.");
        return nullptr;
    }
    if (v->as_array().size() > maxItems) {
        invalid(name, "The field " + std::string(name) + " has more than " +
                          std::to_string(maxItems) + " entries.");
        return nullptr;
    }
    // Only the list and its length have been checked; the type of each entry is left to the
    // caller.
    return &v->as_array();
}

const json::object* BodyReader::object(std::string_view name, bool required) {
    const json::value* v = find(name, required);
    if (!v) return nullptr;
    if (!v->is_object()) {
        invalid(name, "The field " + std::string(name) + " must be an object.");
        return nullptr;
    }
    return &v->as_object();
}

std::string BodyReader::oneOf(std::string_view name, const std::vector<std::string>& allowed,
                              bool required) {
    // A value over 64 units gets the length error instead of the list of choices, so an allowed
    // name longer than that could never match.
    auto value = optionalText(name, 64);
    if (!value) {
        if (required && !error_) invalid(name, "The field " + std::string(name) + " is required.");
        return {};
    }
    for (const auto& a : allowed)
        if (*value == a) return *value;
    std::string list;
    for (const auto& a : allowed) list += (list.empty() ? "" : ", ") + a;
    invalid(name, "The field " + std::string(name) + " must be one of: " + list + ".");
    return {};
}

}  // namespace edge
