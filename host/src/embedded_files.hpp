#pragma once

#include <span>
#include <string_view>

namespace tabrix::embedded {

// One file compiled into the program; path is relative to its folder ("app/shell.js").
struct File {
    std::string_view path;
    std::string_view bytes;
    std::string_view contentType;
};

std::span<const File> assetFiles();  // the client, from assets/
std::span<const File> setupFiles();  // the setup page, from host/setup/

}  // namespace tabrix::embedded
