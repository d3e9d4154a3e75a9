/*
 * Routes requests under "/__tabrix_peers/{index}/" to the edge proxy of that peer. newHAPeerProxy
 * validates the configuration first and then builds the proxies in peer order, so an index in the
 * path matches the slot that validation assigned. For each request the router checks the slot,
 * then the outlet, and only then strips the prefix and passes a copy on.
 */
#include "ha_peer_proxy.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace tabrix {
namespace {

// A decimal index without sign or leading zeros, below `count`.
std::optional<std::size_t> slotIndex(std::string_view text, std::size_t count) {
    // "0" and "12" pass this test, "07" does not, so each peer has one spelling. Two digits also
    // keep the value below 100.
    if (text.empty() || text.size() > 2 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    if (value >= count) return std::nullopt;
    return value;
}

// Only a request bound to the provisioned outlet, or an anonymous one without
// any outlet, may reach a peer.
bool inScope(const http::Request& request, std::string_view outletId) {
    auto outlets = request.headers.values("X-Outlet-ID");
    // Two outlet headers are refused even when they agree.
    if (outlets.size() == 1) return outlets[0] == outletId;
    if (!outlets.empty()) return false;
    for (auto value : request.headers.values("Authorization"))
        if (!value.empty()) return false;
    return true;
}

}  // namespace

Result<HAPeerProxy> newHAPeerProxy(bool allowLoopback, const HAConfig& config,
                                   EdgeProxyFactory makeProxy) {
    // An empty factory, the default argument, selects the real proxy.
    if (!makeProxy)
        makeProxy = [](std::string_view origin, bool loopback) {
            return newEdgeProxy(origin, loopback);
        };
    auto valid = validateHAConfig(allowLoopback, config);
    if (!valid) return std::unexpected(valid.error());
    const bool peerLoopback = allowLoopback && valid->syntheticLoopback;

    auto peers = std::make_shared<std::vector<http::Handler>>();
    for (const auto& peer : valid->peers) {
        auto proxy = makeProxy(peer.origin, peerLoopback);
        // One peer that cannot be built fails the whole setup.
        if (!proxy) return std::unexpected(proxy.error());
        peers->push_back(std::move(*proxy));
    }

    // The outlet is copied here, before the configuration is moved into the result.
    auto router = [peers, outletId = valid->outletId](http::ResponseWriter& w,
                                                      http::Request& request) {
        if (!request.path.starts_with(kPeerSlotPrefix) || !http::hasStandardEscaping(request))
            return http::writeNotFound(w);
        std::string_view after = std::string_view(request.path).substr(kPeerSlotPrefix.size());
        auto slash = after.find('/');
        // A slot without a following slash, such as "/__tabrix_peers/0", is not found.
        if (slash == std::string_view::npos) return http::writeNotFound(w);
        auto index = slotIndex(after.substr(0, slash), peers->size());
        if (!index) return http::writeNotFound(w);

        if (!inScope(request, outletId)) {
            w.headers().set("Content-Type", "application/json");
            w.headers().set("Cache-Control", "no-store");
            w.writeHeader(403);
            w.write(kScopeMismatchBody);
            return;
        }

        // `after` views the original path, so the copy is changed instead.
        // "/__tabrix_peers/1/api/v1/orders" becomes "/api/v1/orders", and rawPath is rebuilt to
        // agree with it.
        http::Request forwarded = request;
        forwarded.path = std::string(after.substr(slash));
        forwarded.rawPath = http::escapePath(forwarded.path);
        (*peers)[*index](w, forwarded);
    };
    return HAPeerProxy{std::move(router), std::move(*valid)};
}

}  // namespace tabrix
