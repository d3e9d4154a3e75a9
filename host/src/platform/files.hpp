#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace tabrix::platform {

// The system calls a durable file write goes through; tests replace one to
// make it fail. Each returns -1 and sets errno on failure, like the call it stands for.
struct FileOps {
    std::function<long(int fd, const char* data, std::size_t size)> write;
    std::function<int(int fd)> sync;
    std::function<int(const char* from, const char* to)> rename;
};
const FileOps& systemFileOps();

// Reads a whole file; a missing file gives ErrorKind::notFound.
Result<std::string> readFile(const std::filesystem::path& path);

// Renames `source` onto `target`, replacing it, and returns once the
// folder's new entry is on the disk.
Result<void> replaceFile(const std::filesystem::path& source, const std::filesystem::path& target,
                         const FileOps& ops = systemFileOps());

// Writes `bytes` to `target` so that a reader sees either the old file or
// the whole new one: folder (mode 0700 when created), a temporary
// "{prefix}{random}{suffix}" (mode 0600) beside it, write, sync, close,
// replaceFile. The temporary name is removed on every way out.
Result<void> writeFileReplacing(const std::filesystem::path& target, std::string_view bytes,
                                std::string_view prefix, std::string_view suffix,
                                const FileOps& ops = systemFileOps());

}  // namespace tabrix::platform
