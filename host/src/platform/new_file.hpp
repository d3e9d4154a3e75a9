#pragma once

#include <filesystem>
#include <string_view>

#include "error.hpp"

namespace tabrix {

// A file this process has just created and may write; closed on destruction.
class NewFile {
public:
    enum class Failure { exists, other };

    // Creates the file exclusively (never replacing one), write-only, mode 0644.
    static std::expected<NewFile, Failure> create(const std::filesystem::path& path);

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    ~NewFile();

    bool write(std::string_view bytes);
    bool close();

private:
    explicit NewFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace tabrix
