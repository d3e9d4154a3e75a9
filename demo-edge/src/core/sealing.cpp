/*
 * Encrypts and decrypts short strings with AES-256-GCM through OpenSSL. A box is hex text holding
 * the nonce, the ciphertext and the tag, in that order. The context is authenticated but not
 * stored in the box, so opening needs the same key and the same context again. Sealing throws when
 * it fails, while opening answers nothing for a box it cannot verify.
 */
#include "core/sealing.hpp"

#include "core/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

namespace edge {
namespace {

constexpr std::size_t kNonce = 12;
constexpr std::size_t kTag = 16;

// Reads only the first 64 characters, so a line end after them does no harm; a shorter key fails
// the size check and throws.
std::array<unsigned char, 32> aesKey(std::string_view key) {
    auto bytes = unhex(key.substr(0, 64));
    if (!bytes || bytes->size() != 32) throw std::runtime_error("a key file is damaged");
    std::array<unsigned char, 32> out{};
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return out;
}

struct FreeCtx {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, FreeCtx>;

const unsigned char* bytesOf(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::string sealSecret(std::string_view key, std::string_view context, std::string_view secret) {
    auto k = aesKey(key);
    // Each box gets a fresh nonce, because GCM loses its protection when one repeats under the
    // same key.
    std::array<unsigned char, kNonce> nonce{};
    if (RAND_bytes(nonce.data(), kNonce) != 1) throw std::runtime_error("no random source");
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    // GCM ciphertext is as long as the plaintext, and the tag goes right behind it: a 5-byte
    // secret takes 21 bytes here and 66 hex characters with the nonce.
    std::vector<unsigned char> out(secret.size() + kTag);
    int n = 0, m = 0;
    // The order is fixed: context first (a null output marks it as authenticated only), then the
    // secret, and the tag only after the final step.
    bool ok =
        ctx &&
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k.data(), nonce.data()) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, bytesOf(context),
                          static_cast<int>(context.size())) == 1 &&
        EVP_EncryptUpdate(ctx.get(), out.data(), &n, bytesOf(secret),
                          static_cast<int>(secret.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), out.data() + n, &m) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, out.data() + secret.size()) == 1;
    // This copy of the key is wiped before `ok` is tested, so the throw cannot skip it.
    OPENSSL_cleanse(k.data(), k.size());
    if (!ok) throw std::runtime_error("sealing failed");
    return hex(nonce.data(), kNonce) + hex(out.data(), out.size());
}

std::optional<std::string> openSecret(std::string_view key, std::string_view context,
                                      std::string_view box) {
    auto bytes = unhex(box);
    // Keeps the subtraction below from wrapping; exactly 28 bytes is a sealed empty secret.
    if (!bytes || bytes->size() < kNonce + kTag) return std::nullopt;
    auto k = aesKey(key);
    std::size_t size = bytes->size() - kNonce - kTag;
    std::string plain(size, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int n = 0, m = 0;
    unsigned char* data = bytes->data();
    // The tag must be set before the final step, which compares it; until that succeeds the
    // decrypted text is unverified.
    bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k.data(), data) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &n, bytesOf(context),
                          static_cast<int>(context.size())) == 1 &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &n,
                          data + kNonce, static_cast<int>(size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, data + kNonce + size) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + n, &m) == 1;
    OPENSSL_cleanse(k.data(), k.size());
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

}  // namespace edge
