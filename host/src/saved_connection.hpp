#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "error.hpp"
#include "ha_config.hpp"
#include "http/message.hpp"
#include "platform/files.hpp"

namespace tabrix {

inline constexpr std::size_t kMaxConnectionFileBytes = 65536;

// The connection file's record. The file holds no credential.
struct SavedConnection {
    std::int64_t version = 0;        // 0 (absent) reads as 1
    bool versionOutOfRange = false;  // an integer too large to hold, never valid
    std::string mode;                // "hosted", "edge" or "ha"
    std::string edge;
    std::shared_ptr<const HAConfig> ha;
};

// What a valid record turns into.
struct BuiltConnection {
    std::shared_ptr<const http::Handler> proxy;
    std::shared_ptr<const HAConfig> ha;  // for the client; none unless in HA mode
    SavedConnection saved;               // the record to keep, in canonical form
};

// The operator's hosted service, fixed at build time.
std::string_view hostedOrigin();
// Start-up check that hostedOrigin() is written in canonical form.
Result<void> checkHostedOrigin();

Result<std::filesystem::path> defaultConnectionPath();
Result<SavedConnection> decodeSavedConnection(std::string_view bytes);
Result<BuiltConnection> buildSavedConnection(const SavedConnection& record);
Result<BuiltConnection> loadSavedConnection(const std::filesystem::path& path);

// The file's exact bytes: two-space indentation, keys in order, final line feed.
std::string serializeSavedConnection(const SavedConnection& record);
Result<void> saveConnection(const std::filesystem::path& path, const SavedConnection& record,
                            const platform::FileOps& ops = platform::systemFileOps());

}  // namespace tabrix
