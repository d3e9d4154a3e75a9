#pragma once
// Secrets at rest: salted PBKDF2 password hashes and random bearer tokens
// that are stored only as their SHA-256 digest.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace edge {

std::string hashPassword(std::string_view password);
bool verifyPassword(std::string_view password, std::string_view stored);

// 256 random bits, Base64url without padding (43 characters).
std::string randomToken();
// Unpadded URL-safe Base64.
std::string base64url(const unsigned char* data, std::size_t size);
// `bytes` random bytes as lower-case hex.
std::string randomHex(std::size_t bytes);
std::string sha256Hex(std::string_view data);
// Lower-case hex of bytes, and back (nothing for text that is not hex).
std::string hex(const unsigned char* data, std::size_t n);
std::optional<std::vector<unsigned char>> unhex(std::string_view text);
// A readable password for generated demo accounts.
std::string randomPassword();

}  // namespace edge
