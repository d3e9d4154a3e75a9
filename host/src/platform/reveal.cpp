#include "platform/reveal.hpp"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tabrix {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> findProgram(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        auto colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        if (dir.empty() || dir.front() != '/') continue;
        std::string candidate = std::string(dir) + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

std::vector<char*> argv(std::vector<std::string>& args) {
    std::vector<char*> out;
    for (auto& a : args) out.push_back(a.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::string fileUri(const fs::path& path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path.string()) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::optional<Error> revealInFileManager(const fs::path& path) {
    // Everything is prepared before fork: the children only call fork,
    // waitpid, execv and _exit. No shell ever sees the path.
    auto gdbus = findProgram("gdbus");
    auto opener = findProgram("xdg-open");
    if (!gdbus && !opener) return Error{"no file manager helper is installed"};

    std::vector<std::string> show;
    if (gdbus)
        show = {*gdbus,
                "call",
                "--session",
                "--dest",
                "org.freedesktop.FileManager1",
                "--object-path",
                "/org/freedesktop/FileManager1",
                "--method",
                "org.freedesktop.FileManager1.ShowItems",
                "['" + fileUri(path) + "']",
                ""};
    std::vector<std::string> open;
    if (opener) open = {*opener, path.parent_path().string()};
    auto showArgv = argv(show);
    auto openArgv = argv(open);

    pid_t child = ::fork();
    if (child < 0) return Error{"could not start the file manager"};
    if (child == 0) {
        // The intermediate child exits at once so the helpers are never our
        // children to wait for; the grandchild tries D-Bus, then the folder.
        if (::fork() != 0) ::_exit(0);
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::close_range(3, ~0U, 0);
        if (!show.empty()) {
            pid_t helper = ::fork();
            if (helper == 0) {
                ::execv(showArgv[0], showArgv.data());
                ::_exit(127);
            }
            int status = 0;
            if (helper > 0 && ::waitpid(helper, &status, 0) == helper && WIFEXITED(status) &&
                WEXITSTATUS(status) == 0)
                ::_exit(0);
        }
        if (!open.empty()) ::execv(openArgv[0], openArgv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return std::nullopt;
}

}  // namespace tabrix
