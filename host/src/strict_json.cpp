#include "strict_json.hpp"

#include <boost/json/basic_parser_impl.hpp>

namespace tabrix {

jsonValue::jsonValue() = default;
jsonValue::jsonValue(const jsonValue&) = default;
jsonValue::jsonValue(jsonValue&&) noexcept = default;
jsonValue& jsonValue::operator=(const jsonValue&) = default;
jsonValue& jsonValue::operator=(jsonValue&&) noexcept = default;
jsonValue::~jsonValue() = default;

std::string_view jsonValue::kindName() const {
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
    return "value";
}

namespace {

using boost::system::error_code;
using sv = boost::json::string_view;

// Builds the tree; `stack` holds the open arrays and objects.
struct treeBuilder {
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    jsonValue root;
    std::vector<jsonValue*> stack;
    std::string key, text;
    bool haveRoot = false;

    jsonValue& place() {
        if (stack.empty()) {
            haveRoot = true;
            return root;
        }
        jsonValue& top = *stack.back();
        if (top.kind == jsonValue::Kind::array) return top.items.emplace_back();
        top.members.emplace_back(std::move(key), jsonValue{});
        key.clear();
        return top.members.back().second;
    }
    bool scalar(jsonValue v) {
        place() = std::move(v);
        return true;
    }

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool on_array_begin(error_code&) {
        jsonValue& v = place();
        v.kind = jsonValue::Kind::array;
        stack.push_back(&v);
        return true;
    }
    bool on_array_end(std::size_t, error_code&) {
        stack.pop_back();
        return true;
    }
    bool on_object_begin(error_code&) {
        jsonValue& v = place();
        v.kind = jsonValue::Kind::object;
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
        jsonValue v;
        v.kind = jsonValue::Kind::string;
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
    bool on_number_part(sv, error_code&) { return true; }
    bool on_int64(std::int64_t i, sv, error_code&) {
        jsonValue v;
        v.kind = jsonValue::Kind::integer;
        v.integer = i;
        v.number = double(i);
        return scalar(std::move(v));
    }
    bool on_uint64(std::uint64_t u, sv, error_code&) {
        jsonValue v;
        v.kind = jsonValue::Kind::integer;
        v.integerOverflow = true;
        v.number = double(u);
        return scalar(std::move(v));
    }
    bool on_double(double d, sv, error_code&) {
        jsonValue v;
        v.kind = jsonValue::Kind::number;
        v.number = d;
        return scalar(std::move(v));
    }
    bool on_bool(bool b, error_code&) {
        jsonValue v;
        v.kind = jsonValue::Kind::boolean;
        v.boolean = b;
        return scalar(std::move(v));
    }
    bool on_null(error_code&) { return scalar(jsonValue{}); }
    bool on_comment_part(sv, error_code&) { return true; }
    bool on_comment(sv, error_code&) { return true; }
};

}  // namespace

Result<firstJsonValue> readFirstJsonValue(std::string_view bytes) {
    boost::json::basic_parser<treeBuilder> parser(boost::json::parse_options{});
    error_code ec;
    std::size_t used = parser.write_some(false, bytes.data(), bytes.size(), ec);
    if (ec) return fail(ec.message());
    firstJsonValue out;
    out.value = std::move(parser.handler().root);
    out.trailing = bytes.substr(used).find_first_not_of(" \t\r\n") != std::string_view::npos;
    return out;
}

}  // namespace tabrix
