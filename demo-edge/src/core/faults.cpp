/*
 * Parses, reports and hands out the rules that disturb matching requests. A JSON body becomes a
 * FaultRule through parseFaultRule, add appends it to the list, and take spends one use of the
 * first rule that fits a request. faultRuleJson turns a rule back into the field names the parser
 * reads. The list is guarded by one mutex, and callers get copies, so no reference into it
 * outlives the lock.
 */
#include "core/faults.hpp"

#include "core/body.hpp"

namespace edge {
namespace {

constexpr std::pair<FaultAction, const char*> kActions[] = {
    {FaultAction::Delay, "delay"},
    {FaultAction::Status, "status"},
    {FaultAction::Redirect, "redirect"},
    {FaultAction::SetCookie, "set_cookie"},
    {FaultAction::DropAfterCommit, "drop_after_commit"},
};

}  // namespace

ApiResult<FaultRule> parseFaultRule(const json::object& body) {
    BodyReader r(body);
    FaultRule rule;
    rule.method = r.optionalText("method", 16).value_or("");
    rule.pathPrefix = r.optionalText("path_prefix", 500).value_or("/");
    rule.count = static_cast<int>(r.optionalInteger("count", 1, 1000).value_or(1));
    std::string action =
        r.oneOf("action", {"delay", "status", "redirect", "set_cookie", "drop_after_commit"});
    // An unknown action matches no name and leaves the rule at its default, Status; the error
    // check at the end keeps such a rule from being returned.
    for (auto [a, name] : kActions)
        if (action == name) rule.action = a;
    switch (rule.action) {
        case FaultAction::Delay:
            rule.delayMs = r.integer("delay_ms", 0, 120000);
            break;
        case FaultAction::Status:
            rule.status =
                static_cast<unsigned>(r.optionalInteger("status", 500, 599).value_or(503));
            break;
        case FaultAction::Redirect:
            // The default is set here because the struct's own default status, 503, is no
            // redirect.
            rule.status =
                static_cast<unsigned>(r.optionalInteger("status", 300, 399).value_or(307));
            rule.location =
                r.optionalText("location", 2000).value_or("http://127.0.0.1:9/elsewhere");
            break;
        case FaultAction::SetCookie:
            rule.cookie = r.optionalText("cookie", 2000).value_or("injected=1; Path=/");
            break;
        case FaultAction::DropAfterCommit:
            break;
    }
    // Reader errors are looked at once, after every field has been read, so nothing above may act
    // on the values beyond filling the rule.
    if (r.error()) return std::unexpected(*r.error());
    return rule;
}

json::object faultRuleJson(const FaultRule& rule) {
    json::object o{
        {"method", rule.method}, {"path_prefix", rule.pathPrefix}, {"count", rule.count}};
    for (auto [a, name] : kActions)
        if (a == rule.action) o["action"] = name;
    if (rule.action == FaultAction::Delay) o["delay_ms"] = rule.delayMs;
    if (rule.action == FaultAction::Status || rule.action == FaultAction::Redirect)
        o["status"] = rule.status;
    if (rule.action == FaultAction::Redirect) o["location"] = rule.location;
    if (rule.action == FaultAction::SetCookie) o["cookie"] = rule.cookie;
    return o;
}

void Faults::add(FaultRule rule) {
    std::lock_guard lock(mutex_);
    rules_.push_back(std::move(rule));
}

void Faults::clear() {
    std::lock_guard lock(mutex_);
    rules_.clear();
}

std::vector<FaultRule> Faults::list() const {
    std::lock_guard lock(mutex_);
    return rules_;
}

std::optional<FaultRule> Faults::take(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    // Rules are tried in the order they were added, so an earlier broad rule is used up before a
    // later, narrower one gets a turn.
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        if (!it->method.empty() && it->method != method) continue;
        if (!path.starts_with(it->pathPrefix)) continue;
        // Copied before the count drops, because the erase destroys the original. With a count of
        // 2, the first hit leaves 1 and the second removes the rule.
        FaultRule hit = *it;
        if (--it->count <= 0) rules_.erase(it);
        return hit;
    }
    return std::nullopt;
}

}  // namespace edge
