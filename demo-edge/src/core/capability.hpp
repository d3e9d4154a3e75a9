#pragma once
// Link capabilities (kiosk, board and tracking links). A capability is an
// HMAC of what it opens under a key kept in the data folder, so the database
// holds only its SHA-256 digest and still the edge can show a link again.
#include <cstdint>
#include <string>
#include <string_view>

namespace edge {

// Reads the key of `dataDir`, creating it once (shared by replicated nodes).
std::string loadCapabilityKey(const std::string& dataDir);
// The same for any other key file of 32 random bytes in hex (0600).
std::string loadKeyFile(const std::string& dataDir, const std::string& name);

// 256 bits, Base64url without padding.
std::string capabilityFor(std::string_view key, std::string_view subject);
std::string capabilityHash(std::string_view capability);

// A table's guest link: only its digest is stored, so staff can still be shown the link.
// The first generation is the link every table started with; each new link
// the staff issue counts one up, and only the newest opens the table.
std::string tableCapability(std::string_view key, std::string_view tableId,
                            std::int64_t generation = 1);

}  // namespace edge
