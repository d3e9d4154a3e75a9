/*
 * Reads whole files, and replaces files so that the target name holds either the old or the new
 * content. New bytes go to a temporary file in the target's folder, which is synced and closed
 * before it is renamed over the target; the folder is synced last so the rename itself lasts.
 * Writing, syncing and renaming go through a table of functions passed in by the caller.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

namespace tabrix::platform {

namespace fs = std::filesystem;

namespace {

// Keeps a missing file apart from other failures, so callers can treat it differently.
std::unexpected<Error> failErrno(std::string_view what, const fs::path& path, int err) {
    return fail(std::string(what) + " " + path.string() + ": " + std::strerror(err),
                err == ENOENT ? ErrorKind::notFound : ErrorKind::other);
}

// Closes on scope exit unless released.
struct FileDescriptor {
    int fd = -1;
    explicit FileDescriptor(int f) : fd(f) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

std::string randomPart() {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    std::string out;
    for (int i = 0; i < 12; ++i) out += digits[device() % 36];
    return out;
}

// Makes missing parents first. The recursion ends at an existing folder, at the empty parent of a
// relative path, or at the root, which is its own parent.
Result<void> createFolders(const fs::path& folder) {
    if (folder.empty()) return {};
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return failErrno("create folder", folder, ENOTDIR);
    }
    if (auto parent = folder.parent_path(); parent != folder) {
        if (auto made = createFolders(parent); !made) return made;
    }
    // EEXIST is fine: someone else may have made the folder since the stat above.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return failErrno("create folder", folder, errno);
    return {};
}

}  // namespace

const FileOps& systemFileOps() {
    static const FileOps ops{
        [](int fd, const char* data, std::size_t size) -> long { return ::write(fd, data, size); },
        [](int fd) { return ::fsync(fd); },
        [](const char* from, const char* to) { return ::rename(from, to); },
    };
    return ops;
}

Result<std::string> readFile(const fs::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) return failErrno("read", path, errno);
    std::string out;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failErrno("read", path, errno);
        }
        if (n == 0) return out;
        out.append(buffer, std::size_t(n));
    }
}

Result<void> replaceFile(const fs::path& source, const fs::path& target, const FileOps& ops) {
    if (ops.rename(source.c_str(), target.c_str()) != 0) return failErrno("replace", target, errno);
    fs::path folder = target.parent_path();
    // A bare file name has no parent path; its folder is the current one.
    if (folder.empty()) folder = ".";
    // The target is already replaced here, so an error from now on means only that the change may
    // not survive a crash.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) return failErrno("open folder", folder, errno);
    if (ops.sync(dir.fd) != 0) return failErrno("sync folder", folder, errno);
    return {};
}

Result<void> writeFileReplacing(const fs::path& target, std::string_view bytes,
                                std::string_view prefix, std::string_view suffix,
                                const FileOps& ops) {
    const fs::path folder = target.parent_path();
    if (auto made = createFolders(folder); !made) return made;

    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        // Same folder as the target, since a rename cannot cross file systems.
        temporary = folder / (std::string(prefix) + randomPart() + std::string(suffix));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Only a name clash is retried, up to 17 tries in all.
        if (fd < 0 && (errno != EEXIST || attempt == 16))
            return failErrno("create", temporary, errno);
    }
    FileDescriptor file(fd);
    // Removes the temporary file on every early return; after a successful rename its name is gone
    // and the unlink finds nothing.
    struct RemoveOnExit {
        const fs::path& path;
        ~RemoveOnExit() { ::unlink(path.c_str()); }
    } cleanup{temporary};

    // The umask may have narrowed the mode, never widened it; make it exact.
    if (::fchmod(file.fd, 0600) != 0) return failErrno("set mode of", temporary, errno);
    for (std::size_t done = 0; done < bytes.size();) {
        long n = ops.write(file.fd, bytes.data() + done, bytes.size() - done);
        // A write may take only part of the bytes, so the loop goes on from `done`. Zero is
        // reported as EIO, as retrying it could loop forever.
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return failErrno("write", temporary, n < 0 ? errno : EIO);
        }
        done += std::size_t(n);
    }
    if (ops.sync(file.fd) != 0) return failErrno("sync", temporary, errno);
    // Closed by hand to see the error; release() first keeps the destructor from closing the same
    // number twice.
    if (::close(file.release()) != 0) return failErrno("close", temporary, errno);
    return replaceFile(temporary, target, ops);
}

}  // namespace tabrix::platform
