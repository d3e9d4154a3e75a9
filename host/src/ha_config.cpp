/*
 * Turns JSON text into a checked HAConfig. loadHAConfig reads a bounded file and hands it to
 * decodeHAConfig, which parses the first value, has haConfigFromJson check keys and types, and
 * ends with validateHAConfig checking the contents. The split matters: haConfigFromJson accepts
 * missing or null fields as empty, and validation then refuses those that are required. The first
 * error ends the work and is returned as a Result. haConfigToJson goes the other way and checks
 * nothing.
 */
#include "ha_config.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include <boost/json.hpp>

#include "edge_origin.hpp"
#include "http/headers.hpp"

namespace tabrix {
namespace {

namespace json = boost::json;
using http::equalsIgnoreCase;

constexpr std::size_t kMaxFileBytes = 65536;

bool validIdentifier(std::string_view text) {
    // The length is in bytes, which equals characters here because only ASCII is accepted.
    if (text.empty() || text.size() > 128) return false;
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string inQuotes(std::string_view key) { return "\"" + std::string(key) + "\""; }

using Kind = JsonValue::Kind;

Result<std::string> readString(const JsonValue& v, std::string_view key) {
    // Null is not an error at this stage; an identifier left empty this way fails later in
    // validateHAConfig.
    if (v.kind == Kind::null) return std::string();
    if (v.kind != Kind::string)
        return fail(inQuotes(key) + " must be a string, not " + std::string(v.kindName()));
    return v.text;
}

Result<bool> readBool(const JsonValue& v, std::string_view key) {
    if (v.kind == Kind::null) return false;
    if (v.kind != Kind::boolean)
        return fail(inQuotes(key) + " must be true or false, not " + std::string(v.kindName()));
    return v.boolean;
}

// Calls `assign(field, value)` for each member in document order, so a
// repeated key, in any letter case, takes its last value.
template <class Assign>
Result<void> readObject(const JsonValue& v, std::string_view what,
                        std::initializer_list<std::string_view> fields, Assign assign) {
    // Null leaves the target at its defaults. A null entry in "peers" thus becomes an empty
    // PeerConfig, which validation refuses for its empty id.
    if (v.kind == Kind::null) return {};
    if (v.kind != Kind::object)
        return fail(std::string(what) + " must be an object, not " + std::string(v.kindName()));
    for (const auto& [key, value] : v.members) {
        // Points at the spelling in `fields`, not the one in the document, so the callbacks can
        // compare exactly: "TENANTID" reaches them as "tenantId".
        const std::string_view* match = nullptr;
        for (const auto& field : fields)
            if (equalsIgnoreCase(field, key)) match = &field;
        if (!match) return fail("unknown key " + inQuotes(key) + " in " + std::string(what));
        if (auto r = assign(*match, value); !r) return std::unexpected(r.error());
    }
    return {};
}

Result<PeerConfig> peerFromJson(const JsonValue& v) {
    PeerConfig peer;
    auto r = readObject(v, "HA peer", {"id", "origin", "base"},
                        [&](std::string_view field, const JsonValue& value) -> Result<void> {
                            // readObject passes only the three listed names, so the last branch
                            // below can only mean "base". A new field needs its own branch, or its
                            // text would land there.
                            auto text = readString(value, field);
                            if (!text) return std::unexpected(text.error());
                            (field == "id"       ? peer.id
                             : field == "origin" ? peer.origin
                                                 : peer.base) = std::move(*text);
                            return {};
                        });
    if (!r) return std::unexpected(r.error());
    return peer;
}

}  // namespace

std::string peerSlot(std::size_t index) {
    return std::string(kPeerSlotPrefix) + std::to_string(index);
}

Result<HAConfig> haConfigFromJson(const JsonValue& value) {
    HAConfig config;
    auto r = readObject(
        value, "HA configuration",
        {"tenantId", "outletId", "clusterId", "peers", "syntheticLoopback"},
        [&](std::string_view field, const JsonValue& v) -> Result<void> {
            if (field == "syntheticLoopback") {
                auto b = readBool(v, field);
                if (!b) return std::unexpected(b.error());
                config.syntheticLoopback = *b;
                return {};
            }
            if (field == "peers") {
                // A repeated "peers" key replaces the earlier list; without the clear the two
                // lists would be joined.
                config.peers.clear();
                if (v.kind == Kind::null) return {};
                if (v.kind != Kind::array)
                    return fail("\"peers\" must be an array, not " + std::string(v.kindName()));
                for (const auto& item : v.items) {
                    auto peer = peerFromJson(item);
                    if (!peer) return std::unexpected(peer.error());
                    config.peers.push_back(std::move(*peer));
                }
                return {};
            }
            // The three remaining fields are all strings, with clusterId as the final branch.
            auto text = readString(v, field);
            if (!text) return std::unexpected(text.error());
            (field == "tenantId"   ? config.tenantId
             : field == "outletId" ? config.outletId
                                   : config.clusterId) = std::move(*text);
            return {};
        });
    if (!r) return std::unexpected(r.error());
    return config;
}

json::object haConfigToJson(const HAConfig& config) {
    json::object out;
    out["tenantId"] = config.tenantId;
    out["outletId"] = config.outletId;
    out["clusterId"] = config.clusterId;
    json::array peers;
    for (const auto& peer : config.peers) {
        json::object p;
        p["id"] = peer.id;
        p["origin"] = peer.origin;
        // After validation the base is the peer's slot, which validateHAConfig accepts again when
        // the written JSON is read back with the peers in the same order.
        if (!peer.base.empty()) p["base"] = peer.base;
        peers.push_back(std::move(p));
    }
    out["peers"] = std::move(peers);
    out["syntheticLoopback"] = config.syntheticLoopback;
    return out;
}

Result<HAConfig> validateHAConfig(bool allowLoopback, const HAConfig& config) {
    if (!validIdentifier(config.tenantId) || !validIdentifier(config.outletId) ||
        !validIdentifier(config.clusterId))
        return fail(
            "HA configuration requires expected tenantId, outletId and clusterId (1-128 ASCII "
            "identifier characters)");
    if (config.peers.empty() || config.peers.size() > kMaxHAPeers)
        return fail("HA configuration requires between 1 and 7 explicitly provisioned peers");
    // The file cannot turn on loopback by itself; the launch flag must allow it too.
    if (config.syntheticLoopback && !allowLoopback)
        return fail("syntheticLoopback requires the explicit --dev-loopback launch flag");

    // Needs both switches, so with the launch flag alone loopback origins are still not allowed
    // for peers.
    const bool peerLoopback = allowLoopback && config.syntheticLoopback;
    // Changes go to a copy, so the caller's configuration stays as it was even when a later peer
    // fails.
    HAConfig out = config;
    for (std::size_t i = 0; i < out.peers.size(); ++i) {
        PeerConfig& peer = out.peers[i];
        if (!validIdentifier(peer.id))
            return fail("HA peer IDs must be distinct nonempty ASCII identifiers");
        // Comparing with earlier peers only still covers each pair once. Letter case counts, so
        // "a" and "A" are distinct.
        for (std::size_t j = 0; j < i; ++j)
            if (out.peers[j].id == peer.id)
                return fail("HA peer IDs must be distinct nonempty ASCII identifiers");

        auto origin = parseEdgeOrigin(peer.origin, peerLoopback);
        // The index starts at 0 like the slots, so an error in the second peer reads "HA peer 1:
        // ...".
        if (!origin) return fail("HA peer " + std::to_string(i) + ": " + origin.error().message);
        for (std::size_t j = 0; j < i; ++j)
            if (out.peers[j].origin == origin->text)
                return fail("HA peer origins must be distinct");

        // The slot follows from the position in the list. A peer moved from index 0 to 1 that
        // still carries "/__tabrix_peers/0" as its base is refused.
        const std::string slot = peerSlot(i);
        if (!peer.base.empty() && peer.base != origin->text && peer.base != slot)
            return fail(
                "HA peer base must be omitted, its canonical origin, or its exact desktop slot");
        // Earlier peers already hold canonical origins, so the distinctness
        // check above compares canonical texts.
        peer.origin = origin->text;
        peer.base = slot;
    }
    return out;
}

Result<HAConfig> loadHAConfig(const std::filesystem::path& path, bool allowLoopback) {
    // The pointer's deleter closes the file on every return below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) return fail("open " + path.string() + ": " + std::generic_category().message(errno));

    // Room for one byte beyond the limit makes a longer file show itself: 65537 bytes arrive and
    // decodeHAConfig refuses them, with the rest left unread.
    std::string bytes(kMaxFileBytes + 1, '\0');
    std::size_t n = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get()))
        return fail("HA configuration must be a JSON file smaller than 64 KiB");
    // Cuts the unused NUL padding, which would otherwise be parsed as part of the document.
    bytes.resize(n);
    return decodeHAConfig(bytes, allowLoopback);
}

Result<HAConfig> decodeHAConfig(std::string_view bytes, bool allowLoopback) {
    // Checked here as well as bounded in loadHAConfig, because callers may pass bytes directly.
    if (bytes.size() > kMaxFileBytes)
        return fail("HA configuration must be a JSON file smaller than 64 KiB");
    auto parsed = readFirstJsonValue(bytes);
    if (!parsed) return fail("invalid HA configuration: " + parsed.error().message);
    auto config = haConfigFromJson(parsed->value);
    if (!config) return fail("invalid HA configuration: " + config.error().message);
    // Tested after the value has been read, so a wrong key or type in the first value is reported
    // before any trailing text.
    if (parsed->trailing) return fail("HA configuration must contain exactly one JSON object");
    return validateHAConfig(allowLoopback, *config);
}

}  // namespace tabrix
