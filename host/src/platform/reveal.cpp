#include "platform/reveal.hpp"

#include "platform/spawn.hpp"

namespace tabrix {

namespace fs = std::filesystem;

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
    // D-Bus shows the file selected; without a file manager service, the folder opens.
    auto gdbus = findProgram("gdbus");
    auto opener = findProgram("xdg-open");
    if (!gdbus && !opener) return Error{"no file manager helper is installed"};

    std::vector<std::vector<std::string>> attempts;
    if (gdbus)
        attempts.push_back({*gdbus, "call", "--session", "--dest", "org.freedesktop.FileManager1",
                            "--object-path", "/org/freedesktop/FileManager1", "--method",
                            "org.freedesktop.FileManager1.ShowItems", "['" + fileUri(path) + "']",
                            ""});
    if (opener) attempts.push_back({*opener, path.parent_path().string()});
    if (!startDetached(attempts)) return Error{"could not start the file manager"};
    return std::nullopt;
}

}  // namespace tabrix
