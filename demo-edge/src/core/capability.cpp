/*
 * Loads or creates key files in the data directory and derives capabilities from a key with
 * HMAC-SHA256. The same key and subject give the same capability again, so replacing a key file
 * changes every capability derived from it.
 */
#include "core/capability.hpp"

#include "core/crypto.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace edge {
namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::string loadCapabilityKey(const std::string& dataDir) {
    return loadKeyFile(dataDir, "capability.key");
}

std::string loadKeyFile(const std::string& dataDir, const std::string& name) {
    namespace fs = std::filesystem;
    fs::path path = fs::path(dataDir) / name;
    std::string key = readAll(path);
    // A missing file reads as an empty string, so it takes the same path as one that is too short.
    if (key.size() >= 64) return key;
    // Written aside and linked into place, so two nodes starting together
    // agree on one key and nobody reads half a file.
    std::string fresh = randomHex(32);
    // Kept in the same directory because a hard link cannot cross file systems.
    fs::path temp = fs::path(dataDir) / (name + "." + randomHex(8));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot write " + temp.string());
    // Synced before linking, so the final name is not given to content still waiting to be
    // written.
    bool written = ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) &&
                   ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        fs::remove(temp);
        throw std::runtime_error("cannot write " + temp.string());
    }
    // Unlike a rename, link does not replace an existing file: the node that comes second gets
    // EEXIST and reads the first one's key below.
    int linked = ::link(temp.c_str(), path.c_str());
    fs::remove(temp);
    if (linked != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "cannot create " + path.string());
    key = readAll(path);
    if (key.size() < 64)
        throw std::runtime_error(path.string() + " is damaged; remove it to make a new key");
    return key;
}

std::string capabilityFor(std::string_view key, std::string_view subject) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int n = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(subject.data()), subject.size(), mac.data(),
              &n))
        throw std::runtime_error("HMAC failed");
    return base64url(mac.data(), n);
}

std::string capabilityHash(std::string_view capability) { return sha256Hex(capability); }

std::string tableCapability(std::string_view key, std::string_view tableId,
                            std::int64_t generation) {
    std::string subject = "table:" + std::string(tableId);
    // Generation 1 has no suffix: table "t7" signs "table:t7", and generation 3 signs
    // "table:t7:3". Raising the generation therefore yields a different capability.
    if (generation > 1) subject += ":" + std::to_string(generation);
    return capabilityFor(key, subject);
}

}  // namespace edge
