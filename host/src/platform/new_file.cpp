/*
 * Holds the descriptor of a newly created file: create opens it, write fills it, and close or else
 * the destructor releases it, with -1 marking nothing left to close.
 */
#include "platform/new_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace tabrix {

std::expected<NewFile, NewFile::Failure> NewFile::create(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(errno == EEXIST ? Failure::exists : Failure::other);
    return NewFile(fd);
}

NewFile::NewFile(NewFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

NewFile::~NewFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool NewFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A call may take only part: after 4096 of 10000 bytes, 5904 remain for the next round.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool NewFile::close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

}  // namespace tabrix
