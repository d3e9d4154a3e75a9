/*
 * Builds the HMAC-SHA256 text that proves a webhook's origin, and compares such texts. Timestamp,
 * event id and body are all signed together, so a change to one of them changes the signature.
 */
#include "channels/channel_crypto.hpp"

#include "core/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <stdexcept>

namespace edge {
namespace {

const unsigned char* bytesOf(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::string webhookSignature(std::string_view secret, std::string_view timestamp,
                             std::string_view eventId, std::string_view body) {
    std::string signed_;
    signed_.reserve(timestamp.size() + eventId.size() + body.size() + 2);
    signed_.append(timestamp).append(".").append(eventId).append(".").append(body);
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int n = 0;
    if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), bytesOf(signed_),
              signed_.size(), mac.data(), &n))
        throw std::runtime_error("HMAC failed");
    return "sha256=" + hex(mac.data(), n);
}

bool sameSecretText(std::string_view a, std::string_view b) {
    // The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both sides;
    // texts of unequal length return false without it.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace edge
