/*
 * Matches a request's method and path against route templates that are cut into segments at each
 * slash. The same splitting serves templates and request paths, so both sides treat leading and
 * trailing slashes alike. A lookup goes through the whole table, compares segment by segment and
 * keeps the fitting route with the most literal segments. Its result points into the router's own
 * list, so routes have to be added before lookups begin.
 */
#pragma once
// Method + path-template routing. Literal segments win over parameters, so
// `/menu/export` is never taken for `/menu/{id}`.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace edge {

using PathParams = std::map<std::string, std::string>;

template <typename Route>
class Router {
public:
    void add(Route route) {
        std::string method(route.method);
        auto segments = split(route.path);
        // Method and segments were copied out beforehand because the route itself is moved away
        // here.
        entries_.push_back({std::move(method), std::move(segments), std::move(route)});
    }

    struct Match {
        // Null when nothing fits. Adding another route may move the list and leave this pointer
        // dangling.
        const Route* route = nullptr;
        PathParams params;
        bool pathKnown = false;  // some route has this path with another method
    };

    Match find(std::string_view method, std::string_view path) const {
        Match best;
        // Starts below zero so that a template made only of parameters, with no literals, can
        // still win.
        int bestLiterals = -1;
        auto segments = split(path);
        for (const auto& e : entries_) {
            if (e.segments.size() != segments.size()) continue;
            PathParams params;
            int literals = 0;
            bool ok = true;
            for (std::size_t i = 0; ok && i < segments.size(); ++i) {
                const auto& s = e.segments[i];
                if (s.size() > 2 && s.front() == '{' && s.back() == '}') {
                    // An empty segment never fills a parameter: `/menu/` splits into "menu" and
                    // "", so `/menu/{id}` does not take it.
                    if (segments[i].empty())
                        ok = false;
                    else
                        params[s.substr(1, s.size() - 2)] = segments[i];
                } else if (s == segments[i]) {
                    ++literals;
                } else {
                    ok = false;
                }
            }
            if (!ok) continue;
            if (e.method != method) {
                // This can be set even when another entry matches, so look at `route` first.
                best.pathKnown = true;
                continue;
            }
            // On a tie the route added first stays.
            if (literals > bestLiterals) {
                bestLiterals = literals;
                best.route = &e.route;
                best.params = std::move(params);
            }
        }
        return best;
    }

private:
    static std::vector<std::string> split(std::string_view path) {
        std::vector<std::string> out;
        std::size_t start = path.starts_with('/') ? 1 : 0;
        // The `<=` keeps a trailing slash visible as an empty last segment; `/` alone gives one
        // empty segment.
        while (start <= path.size()) {
            auto end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            out.emplace_back(path.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }
    struct Entry {
        std::string method;
        std::vector<std::string> segments;
        Route route;
    };
    std::vector<Entry> entries_;
};

}  // namespace edge
