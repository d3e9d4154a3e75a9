/*
 * Turns the connection file into a working proxy and a record back into the file. Loading has two
 * stages: decodeSavedConnection checks the JSON's shape, then buildSavedConnection checks that the
 * fields fit the mode and creates the proxy. The build also returns a normalised record, with
 * version 1 and the origin or peers actually in use. Saving only serialises the record it is given
 * and does not validate it again.
 */
#include "saved_connection.hpp"

#include <boost/json.hpp>

#include "edge_origin.hpp"
#include "edge_proxy.hpp"
#include "ha_peer_proxy.hpp"
#include "http/headers.hpp"
#include "platform/system.hpp"

namespace tabrix {

namespace fs = std::filesystem;

std::string_view hostedOrigin() { return TABRIX_HOSTED_ORIGIN; }

// Hosted mode compares and saves this origin as plain text, so it must already be in the form
// parseEdgeOrigin produces, not merely parse.
Result<void> checkHostedOrigin() {
    auto origin = parseEdgeOrigin(hostedOrigin(), false);
    if (!origin) return fail("the built-in hosted origin is invalid: " + origin.error().message);
    if (origin->text != hostedOrigin())
        return fail("the built-in hosted origin must be written as " + origin->text);
    return {};
}

Result<fs::path> defaultConnectionPath() {
    auto dir = platform::userConfigDir();
    if (!dir) return std::unexpected(dir.error());
    return *dir / "Tabrix" / "connection.json";
}

namespace {

std::unexpected<Error> invalid(std::string_view why) {
    return fail("invalid connection configuration: " + std::string(why));
}

// Null counts as an empty string, so a null edge reads the same as an empty one; other non-string
// kinds are errors that name the key.
Result<std::string> textField(const JsonValue& v, std::string_view key) {
    if (v.kind == JsonValue::Kind::null) return std::string();
    if (v.kind != JsonValue::Kind::string)
        return invalid("\"" + std::string(key) + "\" must be a string, not " +
                       std::string(v.kindName()));
    return v.text;
}

}  // namespace

// Checks syntax, key names and value types only; whether the fields make sense together is left to
// buildSavedConnection. A null root is let through here, and the build refuses a record without a
// known mode.
Result<SavedConnection> decodeSavedConnection(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kMaxConnectionFileBytes)
        return fail("connection configuration must be a nonempty JSON file smaller than 64 KiB");
    auto parsed = readFirstJsonValue(bytes);
    if (!parsed) return invalid(parsed.error().message);

    SavedConnection record;
    const JsonValue& root = parsed->value;
    if (root.kind != JsonValue::Kind::null && root.kind != JsonValue::Kind::object)
        return invalid("expected an object, not " + std::string(root.kindName()));
    // Keys match without regard to case and duplicates are allowed, the last one winning: "mode":
    // "edge" followed by "Mode": "ha" gives ha. An unknown key fails the whole file.
    for (const auto& [key, value] : root.members) {
        using http::equalsIgnoreCase;
        if (equalsIgnoreCase(key, "version")) {
            if (value.kind == JsonValue::Kind::null) {
                record.version = 0;
                record.versionOutOfRange = false;
            } else if (value.kind == JsonValue::Kind::integer) {
                record.version = value.integer;
                // An integer too large to hold is still recorded, so the build can report an
                // unsupported version instead of a syntax error. Number and flag are set together,
                // so a later duplicate replaces both.
                record.versionOutOfRange = value.integerOverflow;
            } else {
                return invalid("\"version\" must be an integer, not " +
                               std::string(value.kindName()));
            }
        } else if (equalsIgnoreCase(key, "mode")) {
            auto text = textField(value, "mode");
            if (!text) return std::unexpected(text.error());
            record.mode = std::move(*text);
        } else if (equalsIgnoreCase(key, "edge")) {
            auto text = textField(value, "edge");
            if (!text) return std::unexpected(text.error());
            record.edge = std::move(*text);
        } else if (equalsIgnoreCase(key, "ha")) {
            if (value.kind == JsonValue::Kind::null) {
                record.ha.reset();
            } else {
                auto ha = haConfigFromJson(value);
                if (!ha) return invalid(ha.error().message);
                record.ha = std::make_shared<const HAConfig>(std::move(*ha));
            }
        } else {
            return invalid("unknown key \"" + key + "\"");
        }
    }
    // Checked after the members, so a bad key is reported ahead of extra content behind the
    // object.
    if (parsed->trailing)
        return fail("connection configuration must contain exactly one JSON object");
    return record;
}

// Each mode accepts only its own fields: ha needs peers and no edge, edge takes no peers, and
// hosted takes no peers and either an empty edge or the exact built-in origin. Versions 0 and 1
// are both accepted and come out as 1. No proxy is returned unless every check of its mode passes.
Result<BuiltConnection> buildSavedConnection(const SavedConnection& record) {
    if (record.versionOutOfRange || (record.version != 0 && record.version != 1))
        return fail("unsupported connection configuration version");
    BuiltConnection built;
    built.saved.version = 1;
    if (record.mode == "ha") {
        if (!record.edge.empty() || !record.ha)
            return fail("HA mode requires peer configuration and cannot include a single edge");
        auto peers = newHAPeerProxy(false, *record.ha);
        if (!peers) return std::unexpected(peers.error());
        // Taken from the proxy's result rather than the input, so the peers that are saved are the
        // ones the proxy reports. The live and the saved record share this one object.
        auto ha = std::make_shared<const HAConfig>(std::move(peers->config));
        built.proxy = std::make_shared<const http::Handler>(std::move(peers->handler));
        built.ha = ha;
        built.saved.mode = "ha";
        built.saved.ha = std::move(ha);
        return built;
    }
    if (record.mode == "edge") {
        if (record.ha) return fail("single-edge mode cannot include HA configuration");
        auto origin = parseEdgeOrigin(record.edge, false);
        if (!origin) return std::unexpected(origin.error());
        auto proxy = newEdgeProxy(origin->text, false);
        if (!proxy) return std::unexpected(proxy.error());
        built.proxy = std::make_shared<const http::Handler>(std::move(*proxy));
        built.saved.mode = "edge";
        // Saves the parsed form of the origin, the same text the proxy was given, not what was
        // typed.
        built.saved.edge = origin->text;
        return built;
    }
    if (record.mode == "hosted") {
        std::string_view edge =
            record.edge.empty() ? hostedOrigin() : std::string_view(record.edge);
        if (edge != hostedOrigin() || record.ha)
            return fail("hosted mode uses exactly " + std::string(hostedOrigin()));
        auto proxy = newEdgeProxy(hostedOrigin(), false);
        if (!proxy) return std::unexpected(proxy.error());
        built.proxy = std::make_shared<const http::Handler>(std::move(*proxy));
        built.saved.mode = "hosted";
        built.saved.edge = std::string(hostedOrigin());
        return built;
    }
    return fail("connection mode must be hosted, edge, or ha");
}

Result<BuiltConnection> loadSavedConnection(const fs::path& path) {
    auto bytes = platform::readFile(path);
    if (!bytes) return std::unexpected(bytes.error());
    auto record = decodeSavedConnection(*bytes);
    if (!record) return std::unexpected(record.error());
    return buildSavedConnection(*record);
}

namespace {

// Two-space indented JSON, starting at `indent`, in the layout of the record.
std::string indentedJson(const boost::json::value& value, const std::string& indent) {
    const std::string inner = indent + "  ";
    if (value.is_object() && !value.get_object().empty()) {
        std::string out = "{";
        const char* separator = "\n";
        for (const auto& member : value.get_object()) {
            out += separator + inner + boost::json::serialize(boost::json::string(member.key())) +
                   ": " + indentedJson(member.value(), inner);
            separator = ",\n";
        }
        return out + "\n" + indent + "}";
    }
    if (value.is_array() && !value.get_array().empty()) {
        std::string out = "[";
        const char* separator = "\n";
        for (const auto& item : value.get_array()) {
            out += separator + inner + indentedJson(item, inner);
            separator = ",\n";
        }
        return out + "\n" + indent + "]";
    }
    return boost::json::serialize(value);
}

}  // namespace

// Writes the fields in a fixed order and leaves out an empty edge or absent peers. Strings go
// through the JSON library, so quotes and control characters are escaped.
std::string serializeSavedConnection(const SavedConnection& record) {
    auto quoted = [](std::string_view text) {
        return boost::json::serialize(boost::json::string(text));
    };
    std::string out = "{\n  \"version\": " + std::to_string(record.version) +
                      ",\n  \"mode\": " + quoted(record.mode);
    if (!record.edge.empty()) out += ",\n  \"edge\": " + quoted(record.edge);
    if (record.ha) out += ",\n  \"ha\": " + indentedJson(haConfigToJson(*record.ha), "  ");
    out += "\n}\n";
    return out;
}

Result<void> saveConnection(const fs::path& path, const SavedConnection& record,
                            const platform::FileOps& ops) {
    std::string bytes = serializeSavedConnection(record);
    // The same limit as in decodeSavedConnection, so a record too large to be loaded again is
    // refused before the existing file is touched.
    if (bytes.size() > kMaxConnectionFileBytes)
        return fail("connection configuration is too large");
    return platform::writeFileReplacing(path, bytes, ".connection-", ".json", ops);
}

}  // namespace tabrix
