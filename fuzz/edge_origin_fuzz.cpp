#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "edge_origin.hpp"

// A canonical origin parses again to itself, under either switch value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool loopback : {false, true}) {
        auto origin = tabrix::parseEdgeOrigin(text, loopback);
        if (!origin) continue;
        auto again = tabrix::parseEdgeOrigin(origin->text, loopback);
        FUZZ_CHECK(again);
        FUZZ_CHECK(again->text == origin->text);
        FUZZ_CHECK(again->scheme == origin->scheme);
        FUZZ_CHECK(again->host == origin->host);
        FUZZ_CHECK(again->port == origin->port);
        FUZZ_CHECK(again->numeric == origin->numeric && again->ipv6 == origin->ipv6);
        FUZZ_CHECK(origin->scheme == "https" || loopback);
        // Whatever is accepted without the switch stays accepted with it.
        if (!loopback) FUZZ_CHECK(tabrix::parseEdgeOrigin(text, true));
    }
    return 0;
}
