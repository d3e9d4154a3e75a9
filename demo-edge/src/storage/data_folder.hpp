#pragma once
// The data folder holds password hashes, phone numbers, orders and keys:
// only the edge's own user may read it.
#include <string>

namespace edge {

// Creates the folder if needed and makes it 0700, the database and its
// journal files and every key 0600, those from earlier runs included.
// Throws std::system_error when the folder cannot be made private.
void secureDataFolder(const std::string& dataDir);

}  // namespace edge
