#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tabrix {

// What the log says about one edge: a line when it stops answering, when the
// cause changes and when it answers again, never one per request.
class EdgeHealth {
public:
    using Log = std::function<void(std::string_view)>;
    explicit EdgeHealth(std::string origin, Log log);

    void failed(std::string_view cause);
    void answered();

private:
    const std::string origin_;
    const Log log_;
    std::mutex mu_;
    std::optional<std::string> failure_;  // the cause last logged; none while the edge answers
};

}  // namespace tabrix
