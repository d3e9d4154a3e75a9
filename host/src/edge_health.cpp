/*
 * Logs changes in an edge's reachability by comparing each report with the last cause recorded.
 */
#include "edge_health.hpp"

namespace tabrix {

EdgeHealth::EdgeHealth(std::string origin, Log log)
    : origin_(std::move(origin)), log_(std::move(log)) {}

void EdgeHealth::failed(std::string_view cause) {
    {
        std::lock_guard lock(mu_);
        // Failures "timeout", "timeout", "refused" give two lines, the repeat being dropped here.
        if (failure_ == cause) return;
        failure_ = std::string(cause);
    }
    log_("edge " + origin_ + " unreachable: " + std::string(cause));
}

void EdgeHealth::answered() {
    {
        std::lock_guard lock(mu_);
        if (!failure_) return;
        failure_.reset();
    }
    log_("edge " + origin_ + " answers again");
}

}  // namespace tabrix
