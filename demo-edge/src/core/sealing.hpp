#pragma once
// Secrets the edge needs back (a channel's shared secret, a queued mail, a
// stored answer) kept sealed with AES-256-GCM under a key file in the data
// folder.
#include <optional>
#include <string>
#include <string_view>

namespace edge {

// Seals `secret` under `key` (64 hex characters); `context` binds the box to
// its owner so a box copied elsewhere does not open.
std::string sealSecret(std::string_view key, std::string_view context, std::string_view secret);
std::optional<std::string> openSecret(std::string_view key, std::string_view context,
                                      std::string_view box);

}  // namespace edge
