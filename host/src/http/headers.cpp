/*
 * Keeps header fields in one vector in the order they were added and finds them by a linear scan
 * that folds only ASCII letters. Repeated names stay separate entries, so callers can detect
 * duplicates through values().
 */
#include "http/headers.hpp"

#include <algorithm>

namespace tabrix::http {

namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

void Headers::add(std::string name, std::string value) {
    items_.push_back({std::move(name), std::move(value)});
}

void Headers::set(std::string name, std::string value) {
    // Must run before the moves below empty the name; a replaced field ends up last in the order.
    remove(name);
    add(std::move(name), std::move(value));
}

void Headers::remove(std::string_view name) {
    std::erase_if(items_, [&](const Header& h) { return equalsIgnoreCase(h.name, name); });
}

bool Headers::has(std::string_view name) const {
    return std::ranges::any_of(items_,
                               [&](const Header& h) { return equalsIgnoreCase(h.name, name); });
}

// The view points into the stored string, so changing the list can invalidate it. A missing field
// and an empty value look alike; has() tells them apart.
std::string_view Headers::get(std::string_view name) const {
    for (const auto& h : items_)
        if (equalsIgnoreCase(h.name, name)) return h.value;
    return {};
}

std::vector<std::string_view> Headers::values(std::string_view name) const {
    std::vector<std::string_view> out;
    for (const auto& h : items_)
        if (equalsIgnoreCase(h.name, name)) out.push_back(h.value);
    return out;
}

}  // namespace tabrix::http
