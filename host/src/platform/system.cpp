/*
 * Answers questions about the user's environment and sets one process-wide signal rule.
 * userConfigDir falls back on homeDir and adds a check that the path is absolute, which homeDir
 * leaves to its caller. Both treat an empty variable as unset.
 */
#include "platform/system.hpp"

#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace tabrix::platform {

namespace fs = std::filesystem;

Result<fs::path> homeDir() {
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no limit to report, hence the fixed size. The strings of
    // `entry` live in this buffer, so the result is copied into a path.
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return fs::path(found->pw_dir);
    return fail("$HOME is not set and the user has no home folder in the password database");
}

Result<fs::path> userConfigDir() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        // A relative path would move the settings with the working folder.
        if (!fs::path(xdg).is_absolute()) return fail("path in $XDG_CONFIG_HOME is relative");
        return fs::path(xdg);
    }
    auto home = homeDir();
    if (!home) return std::unexpected(home.error());
    if (!home->is_absolute()) return fail("path in $HOME is relative");
    return *home / ".config";
}

// A write to a closed pipe or socket then fails with EPIPE.
void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

std::string localTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // A four-digit year gives 19 characters plus the terminator.
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    return text;
}

}  // namespace tabrix::platform
