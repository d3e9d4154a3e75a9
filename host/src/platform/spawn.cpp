/*
 * Finds programs on PATH and runs a list of commands as fallbacks for one another, leaving the
 * caller no child to reap. startDetached forks twice: the first child exits at once and is reaped
 * here, while the second tries the commands in order and finally turns into the last one. That
 * happens out of the caller's sight, so a command that fails is not reported back.
 */
#include "platform/spawn.hpp"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tabrix {

std::optional<std::string> findProgram(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        auto colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        // An empty entry, which traditionally means the working folder, is skipped like a relative
        // one: "/usr/bin::bin" searches only /usr/bin.
        if (dir.empty() || dir.front() != '/') continue;
        std::string candidate = std::string(dir) + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

Result<void> startDetached(const std::vector<std::vector<std::string>>& commands) {
    // Everything is prepared before fork: the children only call fork,
    // waitpid, execv and _exit.
    std::vector<std::vector<char*>> argvs;
    for (const auto& command : commands) {
        if (command.empty()) continue;
        std::vector<char*> argv;
        // The pointers borrow the strings in `commands`, which must stay unchanged until the fork
        // has copied them.
        for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        argvs.push_back(std::move(argv));
    }
    if (argvs.empty()) return fail("nothing to start");

    pid_t child = ::fork();
    if (child < 0) return fail("could not start a helper program");
    if (child == 0) {
        // The intermediate child exits at once, so the helpers are reparented
        // and never ours to wait for.
        if (::fork() != 0) ::_exit(0);
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::close_range(3, ~0U, 0);
        // All but the last command are waited for: exit 0 ends the chain, while another status,
        // such as 127 after a failed execv, moves on to the next.
        for (std::size_t i = 0; i + 1 < argvs.size(); ++i) {
            pid_t helper = ::fork();
            if (helper == 0) {
                ::execv(argvs[i][0], argvs[i].data());
                ::_exit(127);
            }
            int status = 0;
            if (helper > 0 && ::waitpid(helper, &status, 0) == helper && WIFEXITED(status) &&
                WEXITSTATUS(status) == 0)
                ::_exit(0);
        }
        ::execv(argvs.back()[0], argvs.back().data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return {};
}

}  // namespace tabrix
