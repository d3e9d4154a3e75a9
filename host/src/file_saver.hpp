#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "error.hpp"
#include "http/message.hpp"
#include "platform/new_file.hpp"

namespace tabrix {

inline constexpr std::size_t kMaxSavedFileBytes = 20 * 1024 * 1024;

// The save route: writes a generated file into `dir()` under a free name and
// asks `reveal` to show it.
struct FileSaver {
    std::function<Result<std::filesystem::path>()> dir;
    std::function<Result<void>(const std::filesystem::path&)> reveal;

    void operator()(http::ResponseWriter& w, http::Request& request) const;
};

// Whether a name may be saved: a simple .pdf, .csv, .png or .json name.
bool validSaveName(std::string_view name);

// Whether a Content-Type header value names the type of a valid name's extension.
bool saveContentTypeMatches(std::string_view name, std::string_view contentType);

struct UniqueFile {
    std::filesystem::path path;
    NewFile file;
};

// Creates `name`, else "stem (2).ext" up to "stem (999).ext", never replacing a file.
Result<UniqueFile> uniquePath(const std::filesystem::path& folder, std::string_view name);

}  // namespace tabrix
