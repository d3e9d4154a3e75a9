#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/fwd.hpp>

#include "error.hpp"
#include "strict_json.hpp"

namespace tabrix {

// One provisioned HA peer; fields map to the JSON keys of the same names.
struct PeerConfig {
    std::string id;
    std::string origin;
    std::string base;  // omitted from JSON when empty

    bool operator==(const PeerConfig&) const = default;
};

// The HA configuration: the expected scope and the provisioned peers, in the
// operator's order. Identifiers and origins only, never a credential.
struct HAConfig {
    std::string tenantId;
    std::string outletId;
    std::string clusterId;
    std::vector<PeerConfig> peers;
    bool syntheticLoopback = false;

    bool operator==(const HAConfig&) const = default;
};

inline constexpr std::size_t kMaxHAPeers = 7;
inline constexpr std::string_view kPeerSlotPrefix = "/__tabrix_peers/";

// "/__tabrix_peers/{index}": where the page reaches a peer on its own origin.
std::string peerSlot(std::size_t index);

// Reads a decoded JSON value strictly: keys match without regard to case, a
// repeated key takes its last value, null reads as empty, unknown keys and
// wrong types fail. The error is the reader's text, without any prefix.
Result<HAConfig> haConfigFromJson(const JsonValue& value);

// Keys in the written order; a peer's base only when non-empty.
boost::json::object haConfigToJson(const HAConfig& config);

// The copy with canonical origins and every base set to its slot.
Result<HAConfig> validateHAConfig(bool allowLoopback, const HAConfig& config);

// The file's bytes read as a configuration and validated.
Result<HAConfig> decodeHAConfig(std::string_view bytes, bool allowLoopback);
Result<HAConfig> loadHAConfig(const std::filesystem::path& path, bool allowLoopback);

}  // namespace tabrix
