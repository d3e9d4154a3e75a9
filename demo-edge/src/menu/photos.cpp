// Dish photos: JPEGs the client has already shrunk and stripped, stored under
// the data folder with random names and served without sign-in so that an
// <img> can load them.
#include "core/body.hpp"
#include "core/roles.hpp"
#include "menu/routes.hpp"
#include "core/crypto.hpp"
#include "menu/workspace.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace edge {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kPhotoPrefix = "/api/v1/photos/";
constexpr std::size_t kNameHexChars = 32;

// Accepts exactly 36 characters: 32 lowercase hex digits and ".jpg". No slash or further dot fits
// that shape, so a name taken from a URL or a row cannot lead out of the photo folder once it has
// passed.
bool validPhotoName(std::string_view name) {
    if (name.size() != kNameHexChars + 4 || !name.ends_with(".jpg")) return false;
    for (char c : name.substr(0, kNameHexChars))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

fs::path photoFolder(const Config& config) { return fs::path(config.dataDir) / "photos"; }

// A name that fails the check, such as the empty one of a dish without a photo, is ignored, so
// callers can pass a replaced name untested. A failed deletion is dropped too and leaves the file
// behind.
void removePhoto(const Config& config, const std::string& name) {
    if (!validPhotoName(name)) return;
    std::error_code ignored;
    fs::remove(photoFolder(config) / name, ignored);
}

// Writes the bytes under a ".part" name and renames the file once it is complete, so a reader of
// the final name never meets a half-written photo. Returns the bare file name; linking it to a
// dish and cleaning up afterwards are the caller's job.
ApiResult<std::string> storePhoto(const Config& config, std::string_view bytes) {
    std::error_code ec;
    // An error here is not tested by itself: without the folder the stream below fails to open,
    // and that ends in the same 507.
    fs::create_directories(photoFolder(config), ec);
    std::string name = randomHex(kNameHexChars / 2) + ".jpg";
    fs::path target = photoFolder(config) / name;
    fs::path part = target;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing before the test brings out errors such as a full disk, which would go unnoticed
        // if the buffer were first written when the stream closes.
        out.flush();
        if (!out) {
            fs::remove(part, ec);
            return refuse(507, "storage_failed",
                          "The photo could not be stored on the outlet server.");
        }
    }
    // The block above has closed the stream by now, and both names lie in one folder, so this only
    // changes the name.
    fs::rename(part, target, ec);
    if (ec) {
        fs::remove(part, ec);
        return refuse(507, "storage_failed", "The photo could not be stored on the outlet server.");
    }
    return name;
}

// An empty result is a success and means that the dish has no photo; the 404 means that this
// outlet has no such dish.
ApiResult<std::string> currentPhoto(Context& c) {
    auto s = c.db.prepare("SELECT image_name FROM menu_items WHERE id = ? AND outlet_id = ?")
                 .with(c.params.at("id"), c.staff.outletId);
    if (!s.step()) return refuse(404, "not_found", "This dish is no longer on the menu.");
    return s.text(0);
}

ApiResult<json::value> putPhoto(Context& c) {
    BodyReader r(c.body);
    std::string type = r.text("content_type", 40);
    // Base64 of the largest photo, with room for line breaks some encoders add.
    std::string data = r.text("data_base64", kMaxPhotoBytes / 3 * 4 + 4096);
    if (r.error()) return std::unexpected(*r.error());
    if (type != "image/jpeg")
        return refuse(415, "unsupported_photo", "Upload the photo as a JPEG.");
    // Read before the UPDATE overwrites it, and before decoding, so an unknown dish is refused
    // without any file being written.
    auto old = currentPhoto(c);
    if (!old) return std::unexpected(old.error());
    auto bytes = decodeBase64(data);
    if (!bytes) return refuse(400, "invalid_photo", "The photo data is not valid Base64.");
    // The text limit leaves room for line breaks, so 2,004,096 characters without any could decode
    // to 1,503,072 bytes; the real limit is enforced here.
    if (bytes->size() > kMaxPhotoBytes)
        return refuse(413, "photo_too_large", "The photo is larger than 1.5 MB.");
    // The declared content type is only the client's word; the bytes themselves must show a JPEG
    // frame header.
    auto size = jpegSize(*bytes);
    if (!size) return refuse(415, "unsupported_photo", "The photo is not a readable JPEG.");
    if (size->width > kMaxPhotoSide || size->height > kMaxPhotoSide)
        return fieldError("data_base64",
                          "The photo is larger than " + std::to_string(kMaxPhotoSide) +
                              " pixels on its longer side; upload it from the menu screen.");
    const Config& config = c.app.config();
    auto name = storePhoto(config, *bytes);
    if (!name) return std::unexpected(name.error());
    // The dish must never point at a missing file: the new one goes if the
    // change does not last, the old one only once it has.
    c.after.abandoned.push_back([&config, fresh = *name] { removePhoto(config, fresh); });
    c.db.prepare("UPDATE menu_items SET image_name = ? WHERE id = ? AND outlet_id = ?")
        .with(*name, c.params.at("id"), c.staff.outletId)
        .run();
    c.after.committed.push_back([&config, replaced = *old] { removePhoto(config, replaced); });
    return json::object{
        {"image_url", photoUrl(*name)}, {"width", size->width}, {"height", size->height}};
}

// A dish without a photo takes the same path and succeeds, as the removal then has nothing to do.
ApiResult<json::value> deletePhoto(Context& c) {
    auto old = currentPhoto(c);
    if (!old) return std::unexpected(old.error());
    c.db.prepare("UPDATE menu_items SET image_name = '' WHERE id = ? AND outlet_id = ?")
        .with(c.params.at("id"), c.staff.outletId)
        .run();
    c.after.committed.push_back(
        [&config = c.app.config(), replaced = *old] { removePhoto(config, replaced); });
    return json::object{};
}

// Returns -1 for anything outside the alphabet, including '=', which the decoder has to handle
// before calling this.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// Drops line breaks, then turns each four characters into 24 bits and those into three bytes, less
// the padding. "TWE=" gives 19, 22, 4 and 0, hence 0x4D6100; one '=' drops the last byte and
// leaves "Ma".
std::optional<std::string> decodeBase64(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n') clean += c;
    if (clean.empty() || clean.size() % 4 != 0) return std::nullopt;
    std::size_t pad = clean.ends_with("==") ? 2 : clean.ends_with('=') ? 1 : 0;
    std::string out;
    out.reserve(clean.size() / 4 * 3);
    for (std::size_t i = 0; i < clean.size(); i += 4) {
        bool last = i + 4 == clean.size();
        std::array<int, 4> v{};
        for (int k = 0; k < 4; ++k) {
            char c = clean[i + k];
            // Padding counts only in the last pad places of the last group. An '=' anywhere else
            // falls through to base64Value and refuses the text.
            if (last && c == '=' && k >= 4 - static_cast<int>(pad)) {
                v[k] = 0;
                continue;
            }
            v[k] = base64Value(c);
            if (v[k] < 0) return std::nullopt;
        }
        std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out += static_cast<char>((n >> 16) & 0xff);
        if (!(last && pad == 2)) out += static_cast<char>((n >> 8) & 0xff);
        if (!(last && pad >= 1)) out += static_cast<char>(n & 0xff);
    }
    return out;
}

// Walks the segments from the start marker to the first frame header, without decoding the
// picture. Each read is preceded by a bounds check, so a truncated file yields nullopt.
std::optional<ImageSize> jpegSize(std::string_view bytes) {
    // Plain char may be signed, and 0xFF would then compare as -1.
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() < 4 || at(0) != 0xFF || at(1) != 0xD8) return std::nullopt;
    std::size_t i = 2;
    while (i + 1 < bytes.size()) {
        if (at(i) != 0xFF) return std::nullopt;
        while (i < bytes.size() && at(i) == 0xFF) ++i;  // fill bytes
        if (i >= bytes.size()) return std::nullopt;
        unsigned marker = at(i++);
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // no length
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt;  // image data before any frame header
        if (i + 2 > bytes.size()) return std::nullopt;
        // The length is big-endian and counts its own two bytes, so less than 2 is invalid, and
        // adding it to i lands on the next marker.
        std::size_t length = (at(i) << 8) | at(i + 1);
        if (length < 2 || i + length > bytes.size()) return std::nullopt;
        // C4, C8 and CC lie within the range of frame markers but do not start a frame.
        bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Length (2), precision (1), height (2) and width (2) make seven bytes. Height bytes
            // 04 B0, for example, give 1200.
            if (length < 7) return std::nullopt;
            int height = (at(i + 3) << 8) | at(i + 4);
            int width = (at(i + 5) << 8) | at(i + 6);
            if (width == 0 || height == 0) return std::nullopt;
            return ImageSize{width, height};
        }
        i += length;
    }
    return std::nullopt;
}

std::string photoUrl(const std::string& imageName) {
    return imageName.empty() ? std::string() : std::string(kPhotoPrefix) + imageName;
}

// Only a path outside the prefix yields nullopt. Under it every request is answered here: another
// method with 405, a malformed name and an absent file with the same 404.
std::optional<ApiResponse> servePhoto(const Config& config, const ApiRequest& request) {
    if (!request.path.starts_with(kPhotoPrefix)) return std::nullopt;
    std::string name = request.path.substr(kPhotoPrefix.size());
    auto missing = [] { return errorResponse({404, "not_found", "Not found."}); };
    if (request.method != "GET")
        return errorResponse({405, "method_not_allowed", "This method is not allowed here."});
    if (!validPhotoName(name)) return missing();
    std::ifstream in(photoFolder(config) / name, std::ios::binary);
    if (!in) return missing();
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The name changes with every upload, so a copy never goes stale.
    return ApiResponse{200,
                       std::move(bytes),
                       {{"Content-Type", "image/jpeg"},
                        {"Cache-Control", "public, max-age=31536000, immutable"},
                        {"X-Content-Type-Options", "nosniff"}}};
}

// Only changes go through the route table; reading goes through servePhoto, which asks for no
// role.
void addPhotoRoutes(Routes& routes) {
    routes.add({.method = "PUT",
                .path = "/menu/{id}/photo",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = putPhoto});
    routes.add({.method = "DELETE",
                .path = "/menu/{id}/photo",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = deletePhoto});
}

// Gives the copy a file of its own, so that replacing one dish's photo cannot remove the other's.
// An error means that storing failed; the caller must still write the returned name to the new
// dish's row.
ApiResult<std::string> copyPhoto(Context& c, const std::string& name) {
    if (!validPhotoName(name)) return std::string();
    const Config& config = c.app.config();
    std::ifstream in(photoFolder(config) / name, std::ios::binary);
    if (!in) return std::string();
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto copy = storePhoto(config, bytes);
    if (copy) c.after.abandoned.push_back([&config, fresh = *copy] { removePhoto(config, fresh); });
    return copy;
}

// The callback keeps its own copy of the name, as the caller's string may be gone by the time it
// runs.
void dropPhotoAfterCommit(Context& c, const std::string& name) {
    if (name.empty()) return;
    c.after.committed.push_back([&config = c.app.config(), name] { removePhoto(config, name); });
}

}  // namespace edge
