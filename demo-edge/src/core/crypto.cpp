/*
 * Turns passwords into self-describing strings and checks them, and makes random tokens and
 * digests as text. hashPassword and verifyPassword meet in derive: the first feeds it a fresh salt
 * and the current iteration count, the second reads both back from the stored string, so changing
 * kIterations leaves older hashes usable. Random values come from randomBytes, which throws rather
 * than hand back a buffer that was not filled. The functions share no mutable state.
 */
#include "core/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

namespace edge {
namespace {

// Logins are rare; start-up seeds five accounts and must stay quick.
constexpr int kIterations = 120000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

void randomBytes(unsigned char* out, std::size_t n) {
    if (RAND_bytes(out, static_cast<int>(n)) != 1) throw std::runtime_error("no random source");
}

std::array<unsigned char, kHashBytes> derive(std::string_view password,
                                             const std::vector<unsigned char>& salt,
                                             int iterations) {
    std::array<unsigned char, kHashBytes> out{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(out.size()), out.data()) != 1)
        throw std::runtime_error("password hashing failed");
    return out;
}

}  // namespace

std::string hex(const unsigned char* data, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::optional<std::vector<unsigned char>> unhex(std::string_view text) {
    if (text.size() % 2) return std::nullopt;
    std::vector<unsigned char> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        auto [p, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        // A pair such as "4g" parses as 4 without an error but stops one character early, so the
        // end pointer must be checked too.
        if (ec != std::errc() || p != text.data() + i + 2) return std::nullopt;
        out.push_back(static_cast<unsigned char>(value));
    }
    return out;
}

// Format: pbkdf2-sha256$ITERATIONS$SALT_HEX$HASH_HEX
std::string hashPassword(std::string_view password) {
    std::vector<unsigned char> salt(kSaltBytes);
    randomBytes(salt.data(), salt.size());
    auto hash = derive(password, salt, kIterations);
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + hex(salt.data(), salt.size()) +
           "$" + hex(hash.data(), hash.size());
}

bool verifyPassword(std::string_view password, std::string_view stored) {
    constexpr std::string_view prefix = "pbkdf2-sha256$";
    if (!stored.starts_with(prefix)) return false;
    stored.remove_prefix(prefix.size());
    auto d1 = stored.find('$');
    auto d2 = stored.find('$', d1 == std::string_view::npos ? 0 : d1 + 1);
    if (d1 == std::string_view::npos || d2 == std::string_view::npos) return false;
    int iterations = 0;
    auto [p, ec] = std::from_chars(stored.data(), stored.data() + d1, iterations);
    // The count comes from the stored text, so it is bounded here: zero or less makes no sense to
    // derive, and a huge one would keep the thread busy for very long.
    if (ec != std::errc() || iterations < 1 || iterations > 10'000'000) return false;
    auto salt = unhex(stored.substr(d1 + 1, d2 - d1 - 1));
    auto expected = unhex(stored.substr(d2 + 1));
    // The length check must come before the comparison, which reads kHashBytes bytes from both
    // buffers.
    if (!salt || !expected || expected->size() != kHashBytes) return false;
    auto actual = derive(password, *salt, iterations);
    // CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not
    // show how much of the hash matched.
    return CRYPTO_memcmp(actual.data(), expected->data(), kHashBytes) == 0;
}

std::string base64url(const unsigned char* data, std::size_t size) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Bits already written out stay in the high end of the buffer and are shifted away in
        // time; the mask of 63 keeps them out of each character.
        buffer = (buffer << 8) | data[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(buffer >> bits) & 63];
        }
    }
    // Left-over bits are padded with zeros on the right to fill a last character. For 32 bytes, 42
    // characters take 252 of the 256 bits, and the remaining 4 are shifted by 2 to make the 43rd.
    if (bits > 0) out += alphabet[(buffer << (6 - bits)) & 63];
    return out;
}

std::string randomToken() {
    std::array<unsigned char, 32> bytes{};
    randomBytes(bytes.data(), bytes.size());
    return base64url(bytes.data(), bytes.size());
}

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> data(bytes);
    randomBytes(data.data(), data.size());
    return hex(data.data(), data.size());
}

std::string sha256Hex(std::string_view data) {
    std::array<unsigned char, 32> out{};
    unsigned int n = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &n, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("digest failed");
    return hex(out.data(), n);
}

std::string randomPassword() {
    // No look-alike characters; rejection sampling keeps every character equally likely.
    static constexpr std::string_view alphabet =
        "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string out;
    while (out.size() < 16) {
        unsigned char b = 0;
        randomBytes(&b, 1);
        // The alphabet has 55 characters and 256 % 55 is 36, so bytes from 220 up are drawn again.
        // The 220 values left map to each character exactly four times.
        if (b < 256 - 256 % alphabet.size()) out += alphabet[b % alphabet.size()];
    }
    return out;
}

}  // namespace edge
