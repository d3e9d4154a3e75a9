#include "platform/browser.hpp"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tabrix {

namespace {

std::optional<std::string> findOpener() {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        auto colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        if (dir.empty() || dir.front() != '/') continue;
        std::string candidate = std::string(dir) + "/xdg-open";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Error> openInBrowser(const std::string& url) {
    auto opener = findOpener();
    if (!opener) return Error{"no browser helper (xdg-open) is installed"};
    // An address that looks like an option would be taken as one.
    if (url.empty() || url.front() == '-') return Error{"not an address"};
    std::string program = *opener, address = url;
    char* args[] = {program.data(), address.data(), nullptr};

    pid_t child = ::fork();
    if (child < 0) return Error{"could not start the browser"};
    if (child == 0) {
        // The intermediate child exits at once, so the browser is never ours to wait for.
        if (::fork() != 0) ::_exit(0);
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::close_range(3, ~0U, 0);
        ::execv(args[0], args);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return std::nullopt;
}

}  // namespace tabrix
