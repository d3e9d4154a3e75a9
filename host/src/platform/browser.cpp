#include "platform/browser.hpp"

#include "platform/spawn.hpp"

namespace tabrix {

Result<void> openInBrowser(const std::string& url) {
    auto opener = findProgram("xdg-open");
    if (!opener) return fail("no browser helper (xdg-open) is installed");
    // An address that looks like an option would be taken as one.
    if (url.empty() || url.front() == '-') return fail("not an address");
    if (!startDetached({{*opener, url}})) return fail("could not start the browser");
    return {};
}

}  // namespace tabrix
