#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tabrix::http {

struct Header {
    std::string name;
    std::string value;
};

bool equalsIgnoreCase(std::string_view a, std::string_view b);

// An ordered multimap of header fields; names compare without regard to case.
class Headers {
public:
    void add(std::string name, std::string value);
    // Replaces every value of the name with one.
    void set(std::string name, std::string value);
    void remove(std::string_view name);
    bool has(std::string_view name) const;
    // The first value, or empty.
    std::string_view get(std::string_view name) const;
    std::vector<std::string_view> values(std::string_view name) const;

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    std::size_t size() const { return items_.size(); }

private:
    std::vector<Header> items_;
};

}  // namespace tabrix::http
