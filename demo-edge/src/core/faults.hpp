#pragma once
// Fault injection for tests: rules that make the next matching requests
// slow, fail, redirect, carry a cookie, or lose their answer after the
// command took effect. Off unless the edge starts with --faults.
#include "core/api.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace edge {

enum class FaultAction { Delay, Status, Redirect, SetCookie, DropAfterCommit };

struct FaultRule {
    std::string method;      // empty = any
    std::string pathPrefix;  // matched against the request path
    int count = 1;           // requests still to affect
    FaultAction action = FaultAction::Status;
    std::int64_t delayMs = 0;
    unsigned status = 503;
    std::string location;  // redirect target
    std::string cookie;    // Set-Cookie value
};

ApiResult<FaultRule> parseFaultRule(const json::object& body);
json::object faultRuleJson(const FaultRule& rule);

class Faults {
public:
    void add(FaultRule rule);
    void clear();
    std::vector<FaultRule> list() const;
    // The first rule matching this request, with its count taken.
    std::optional<FaultRule> take(const std::string& method, const std::string& path);

private:
    mutable std::mutex mutex_;
    std::vector<FaultRule> rules_;
};

}  // namespace edge
