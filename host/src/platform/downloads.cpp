/*
 * Finds the folder for saved files and creates it when missing. The home folder is settled first,
 * because the default configuration folder and "$HOME" in user-dirs.dirs both build on it. A
 * folder named in that file wins over Downloads.
 */
#include "platform/downloads.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <pwd.h>
#include <unistd.h>

namespace tabrix {
namespace {

namespace fs = std::filesystem;

// An empty $HOME counts as unset; the account database is asked next.
Result<fs::path> homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return fs::path(entry->pw_dir);
    return fail("home folder is not known: $HOME is not set");
}

// XDG_DOWNLOAD_DIR="$HOME/Downloads" from user-dirs.dirs; only absolute
// values and values relative to $HOME count, as in the XDG user-dirs format.
std::optional<fs::path> xdgDownloadDir(const fs::path& home, const fs::path& configHome) {
    // A missing file simply yields no lines, and so no folder.
    std::ifstream file(configHome / "user-dirs.dirs");
    std::string line;
    std::optional<fs::path> found;
    while (std::getline(file, line)) {
        constexpr std::string_view key = "XDG_DOWNLOAD_DIR=";
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        auto end = value.find_last_not_of(" \t\r");
        value = end == std::string::npos ? "" : value.substr(0, end + 1);
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME")) {
            std::string rest = value.substr(5);
            // Passes over names that merely begin alike, such as "$HOMES/x".
            if (!rest.empty() && rest.front() != '/') continue;
            // The slash is dropped because joining an absolute path would replace home:
            // "$HOME/Music" becomes home / "Music", and "$HOME/" is home itself.
            found = rest.find_first_not_of('/') == std::string::npos ? home : home / rest.substr(1);
        } else if (value.starts_with("/")) {
            found = fs::path(value);
        }
    }
    return found;
}

}  // namespace

Result<fs::path> downloadsDirIn(const fs::path& home, const fs::path& configHome) {
    fs::path dir = xdgDownloadDir(home, configHome).value_or(home / "Downloads");
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return dir;
    // A fresh account may have no Downloads folder yet: the first save makes it.
    if (!fs::exists(dir, ec)) fs::create_directories(dir, ec);
    // Checked again because a plain file at this path skips creation and leaves `ec` clear, yet is
    // no folder.
    if (!ec && fs::is_directory(dir, ec)) return dir;
    return fail("Downloads folder is unavailable: " + dir.string() +
                (ec ? " could not be created (" + ec.message() + ")" : " is not a folder"));
}

Result<fs::path> downloadsDir() {
    auto home = homeFolder();
    if (!home) return std::unexpected(home.error());
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored like an unset one.
    fs::path configHome = config && *config == '/' ? fs::path(config) : *home / ".config";
    return downloadsDirIn(*home, configHome);
}

}  // namespace tabrix
