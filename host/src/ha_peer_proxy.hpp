#pragma once

#include <functional>
#include <string_view>

#include "edge_proxy.hpp"
#include "error.hpp"
#include "ha_config.hpp"
#include "http/message.hpp"

namespace tabrix {

// The exact 112-byte answer when a request's outlet is not the provisioned one.
inline constexpr std::string_view kScopeMismatchBody =
    R"({"error":{"code":"scope_mismatch","message":"The request outlet does not match the provisioned desktop scope."}})";

struct HAPeerProxy {
    http::Handler handler;  // the slot router
    HAConfig config;        // validated
};

// Makes the proxy of one peer; tests replace newEdgeProxy with a recorder.
using EdgeProxyFactory =
    std::function<Result<http::Handler>(std::string_view origin, bool allowLoopback)>;

// Validates the configuration and builds one edge proxy per peer behind its slot.
Result<HAPeerProxy> newHAPeerProxy(bool allowLoopback, const HAConfig& config,
                                   EdgeProxyFactory makeProxy = {});

}  // namespace tabrix
