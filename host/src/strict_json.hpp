#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error.hpp"

namespace tabrix {

// A JSON value that keeps every object member in document order, duplicates
// included, so readers can match keys without regard to case, last one winning.
struct JsonValue {
    enum class Kind { null, boolean, integer, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;
    bool integerOverflow = false;  // an integer above the int64 range
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // Declared here and defaulted out of line: a member pair of this type
    // must not need the type complete to tell how it is built (clang checks).
    JsonValue();
    JsonValue(const JsonValue&);
    JsonValue(JsonValue&&) noexcept;
    JsonValue& operator=(const JsonValue&);
    JsonValue& operator=(JsonValue&&) noexcept;
    ~JsonValue();

    std::string_view kindName() const;
};

// Reads the first JSON value of `bytes`; `trailing` tells whether anything but
// white space follows it; the error text is the JSON reader's.
struct FirstJsonValue {
    JsonValue value;
    bool trailing = false;
};
Result<FirstJsonValue> readFirstJsonValue(std::string_view bytes);

}  // namespace tabrix
