#pragma once
// The channels' shared secrets: kept sealed (AES-256-GCM) under a key file
// in the data folder because the edge needs them back to compute each
// signature, and the HMAC-SHA256 signature both directions use.
#include "core/sealing.hpp"

#include <string>
#include <string_view>

namespace edge {

// "sha256=" and the hex HMAC-SHA256 of `${timestamp}.${eventId}.${body}`.
std::string webhookSignature(std::string_view secret, std::string_view timestamp,
                             std::string_view eventId, std::string_view body);
// Equal texts, compared in time that does not depend on where they differ.
bool sameSecretText(std::string_view a, std::string_view b);

}  // namespace edge
