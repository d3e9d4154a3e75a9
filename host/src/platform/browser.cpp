#include "platform/browser.hpp"

#include "platform/spawn.hpp"

namespace tabrix {

std::optional<Error> openInBrowser(const std::string& url) {
    auto opener = findProgram("xdg-open");
    if (!opener) return Error{"no browser helper (xdg-open) is installed"};
    // An address that looks like an option would be taken as one.
    if (url.empty() || url.front() == '-') return Error{"not an address"};
    if (!startDetached({{*opener, url}})) return Error{"could not start the browser"};
    return std::nullopt;
}

}  // namespace tabrix
