#pragma once
// The channels' shared secrets: kept sealed (AES-256-GCM) under a key file
// in the data folder because the edge needs them back to compute each
// signature, and the HMAC-SHA256 signature both directions use.
#include <optional>
#include <string>
#include <string_view>

namespace edge {

// Seals `secret` under `key` (64 hex characters); `context` binds the box to
// its channel so a box copied to another channel does not open.
std::string sealSecret(std::string_view key, std::string_view context, std::string_view secret);
std::optional<std::string> openSecret(std::string_view key, std::string_view context,
                                      std::string_view box);

// "sha256=" and the hex HMAC-SHA256 of `${timestamp}.${eventId}.${body}`.
std::string webhookSignature(std::string_view secret, std::string_view timestamp,
                             std::string_view eventId, std::string_view body);
// Equal texts, compared in time that does not depend on where they differ.
bool sameSecretText(std::string_view a, std::string_view b);

}  // namespace edge
