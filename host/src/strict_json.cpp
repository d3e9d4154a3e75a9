/*
 * Turns JSON text into a JsonValue tree that keeps duplicate members and their order.
 * readFirstJsonValue runs Boost.JSON's basic_parser, which calls the on_ methods of TreeBuilder as
 * it reads. These put each value where place() says it belongs: at the root or in the innermost
 * open container. Strings and keys can arrive in parts, which gather in a buffer until the closing
 * call.
 */
#include "strict_json.hpp"

#include <boost/json/basic_parser_impl.hpp>

namespace tabrix {

JsonValue::JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

std::string_view JsonValue::kindName() const {
    switch (kind) {
        case Kind::null:
            return "null";
        case Kind::boolean:
            return "boolean";
        case Kind::integer:
            return "integer";
        case Kind::number:
            return "number";
        case Kind::string:
            return "string";
        case Kind::array:
            return "array";
        case Kind::object:
            return "object";
    }
    // Reached only if kind holds a value outside the enumeration.
    return "value";
}

namespace {

using boost::system::error_code;
using sv = boost::json::string_view;

// Builds the tree; `stack` holds the open arrays and objects.
struct TreeBuilder {
    // The parser requires these four limits of its handler. The largest size_t means no limit
    // here, so the caller has to bound the input's length.
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    JsonValue root;
    // The pointers lead into root's own vectors. They stay valid because only the innermost
    // container grows: a parent gets its next element, which may move its children, only after the
    // child was popped.
    std::vector<JsonValue*> stack;
    std::string key, text;
    bool haveRoot = false;

    // Makes room for the next value and returns it. In an object it uses up the key that on_key
    // completed just before. {"a":1,"a":2} gives two members, as nothing looks for an earlier one.
    JsonValue& place() {
        if (stack.empty()) {
            haveRoot = true;
            return root;
        }
        JsonValue& top = *stack.back();
        if (top.kind == JsonValue::Kind::array) return top.items.emplace_back();
        top.members.emplace_back(std::move(key), JsonValue{});
        // A moved-from string has unspecified contents, and the next key is appended to this one,
        // so it must be emptied.
        key.clear();
        return top.members.back().second;
    }
    bool scalar(JsonValue v) {
        place() = std::move(v);
        return true;
    }

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool on_array_begin(error_code&) {
        JsonValue& v = place();
        v.kind = JsonValue::Kind::array;
        stack.push_back(&v);
        return true;
    }
    bool on_array_end(std::size_t, error_code&) {
        stack.pop_back();
        return true;
    }
    bool on_object_begin(error_code&) {
        JsonValue& v = place();
        v.kind = JsonValue::Kind::object;
        stack.push_back(&v);
        return true;
    }
    bool on_object_end(std::size_t, error_code&) {
        stack.pop_back();
        return true;
    }
    bool on_string_part(sv s, std::size_t, error_code&) {
        text.append(s.data(), s.size());
        return true;
    }
    bool on_string(sv s, std::size_t, error_code&) {
        text.append(s.data(), s.size());
        JsonValue v;
        v.kind = JsonValue::Kind::string;
        v.text = std::move(text);
        text.clear();
        return scalar(std::move(v));
    }
    bool on_key_part(sv s, std::size_t, error_code&) {
        key.append(s.data(), s.size());
        return true;
    }
    bool on_key(sv s, std::size_t, error_code&) {
        key.append(s.data(), s.size());
        return true;
    }
    // The digits can be ignored, since the parser passes the converted number to one of the next
    // three methods.
    bool on_number_part(sv, error_code&) { return true; }
    bool on_int64(std::int64_t i, sv, error_code&) {
        JsonValue v;
        v.kind = JsonValue::Kind::integer;
        v.integer = i;
        // Filled in as well, so a reader can take any number as a double; above 2^53 it may be
        // rounded.
        v.number = double(i);
        return scalar(std::move(v));
    }
    // Boost calls this only for integers above the int64 range. 9223372036854775808 sets
    // integerOverflow and leaves integer at 0; integers too large even for uint64 arrive in
    // on_double.
    bool on_uint64(std::uint64_t u, sv, error_code&) {
        JsonValue v;
        v.kind = JsonValue::Kind::integer;
        v.integerOverflow = true;
        v.number = double(u);
        return scalar(std::move(v));
    }
    bool on_double(double d, sv, error_code&) {
        JsonValue v;
        v.kind = JsonValue::Kind::number;
        v.number = d;
        return scalar(std::move(v));
    }
    bool on_bool(bool b, error_code&) {
        JsonValue v;
        v.kind = JsonValue::Kind::boolean;
        v.boolean = b;
        return scalar(std::move(v));
    }
    bool on_null(error_code&) { return scalar(JsonValue{}); }
    // The parser's handler interface asks for the comment methods, but the default options reject
    // comments.
    bool on_comment_part(sv, error_code&) { return true; }
    bool on_comment(sv, error_code&) { return true; }
};

}  // namespace

Result<FirstJsonValue> readFirstJsonValue(std::string_view bytes) {
    boost::json::basic_parser<TreeBuilder> parser(boost::json::parse_options{});
    error_code ec;
    // The false says that no more input follows, so empty or cut-off text is an error and not a
    // pause. The parser stops after the first value and returns how much it consumed.
    std::size_t used = parser.write_some(false, bytes.data(), bytes.size(), ec);
    if (ec) return fail(ec.message());
    FirstJsonValue out;
    out.value = std::move(parser.handler().root);
    // "{} \n" gives false and "{} x" gives true. The value is returned in both cases, and the
    // caller decides whether trailing text is an error.
    out.trailing = bytes.substr(used).find_first_not_of(" \t\r\n") != std::string_view::npos;
    return out;
}

}  // namespace tabrix
