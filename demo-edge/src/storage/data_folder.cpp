/*
 * Creates the data folder if needed and narrows permissions from the outside in: first the folder,
 * then the matching files directly inside it, and last the database file, which is created empty
 * if absent. It has to run before the database is first opened, so that SQLite finds a file that
 * is already private.
 */
#include "storage/data_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace edge {

namespace fs = std::filesystem;

namespace {

// The prefix also matches names such as edge.sqlite-wal, so journals left by an earlier run are
// covered.
bool privateFile(const fs::path& path) {
    std::string name = path.filename().string();
    return name.starts_with("edge.sqlite") || name.ends_with(".key");
}

}  // namespace

void secureDataFolder(const std::string& dataDir) {
    fs::path folder(dataDir);
    fs::create_directories(folder);
    if (::chmod(folder.c_str(), 0700) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot protect " + dataDir);
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file() || !privateFile(entry.path())) continue;
        if (::chmod(entry.path().c_str(), 0600) != 0)
            throw std::system_error(errno, std::generic_category(),
                                    "cannot protect " + entry.path().string());
    }
    // SQLite gives its -wal and -shm files the database's own mode, so a
    // database made here private keeps its journal private too.
    fs::path database = folder / "edge.sqlite";
    // The mode applies only when the file is created, and without O_TRUNC an existing database
    // keeps its content.
    int fd = ::open(database.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(),
                                "cannot create " + database.string());
    ::close(fd);
}

}  // namespace edge
