/*
 * Decodes arbitrary bytes as an HA configuration, once for each value of the loopback switch, and
 * checks that whatever is accepted comes through revalidation and a JSON round trip unchanged.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include <boost/json.hpp>

#include "ha_config.hpp"

// A configuration that validates is a fixed point of validation, and its
// written form decodes to the same configuration.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (bool loopback : {false, true}) {
        auto config = tabrix::decodeHAConfig(bytes, loopback);
        if (!config) continue;
        FUZZ_CHECK(!config->peers.empty() && config->peers.size() <= tabrix::kMaxHAPeers);
        // The base is tied to the peer's position, so reordering peers without renumbering their
        // bases breaks this property.
        for (std::size_t i = 0; i < config->peers.size(); ++i)
            FUZZ_CHECK(config->peers[i].base == tabrix::peerSlot(i));
        auto again = tabrix::validateHAConfig(loopback, *config);
        FUZZ_CHECK(again && *again == *config);
        auto written = tabrix::decodeHAConfig(
            boost::json::serialize(tabrix::haConfigToJson(*config)), loopback);
        FUZZ_CHECK(written && *written == *config);
    }
    return 0;
}
