/*
 * Builds up to two commands for showing a file, a D-Bus call and then xdg-open on its folder, and
 * hands them to startDetached in that order; success does not mean that a window appeared.
 */
#include "platform/reveal.hpp"

#include "percent_encoding.hpp"
#include "platform/spawn.hpp"

namespace tabrix {

namespace fs = std::filesystem;

std::string fileUri(const fs::path& path) { return "file://" + percentEncode(path.string(), "/"); }

Result<void> revealInFileManager(const fs::path& path) {
    // D-Bus shows the file selected; without a file manager service, the folder opens.
    auto gdbus = findProgram("gdbus");
    auto opener = findProgram("xdg-open");
    if (!gdbus && !opener) return fail("no file manager helper is installed");

    std::vector<std::vector<std::string>> attempts;
    // An apostrophe in the path is already %27 here, so it cannot end the quoted string early.
    if (gdbus)
        attempts.push_back({*gdbus, "call", "--session", "--dest", "org.freedesktop.FileManager1",
                            "--object-path", "/org/freedesktop/FileManager1", "--method",
                            "org.freedesktop.FileManager1.ShowItems", "['" + fileUri(path) + "']",
                            ""});
    if (opener) attempts.push_back({*opener, path.parent_path().string()});
    if (!startDetached(attempts)) return fail("could not start the file manager");
    return {};
}

}  // namespace tabrix
