#pragma once
// Workspace administration: brand, tables, the menu catalogue with photos,
// and the menu's CSV export and import.
#include "core/app.hpp"

#include <optional>
#include <string>

namespace edge {

// The largest photo the edge keeps, after Base64 decoding, and its longest
// side: the page shrinks every photo to that before upload.
inline constexpr std::size_t kMaxPhotoBytes = 1'500'000;
inline constexpr int kMaxPhotoSide = 1600;
inline constexpr std::int64_t kMaxPriceMinor = 10'000'000;  // ₹1,00,000 a dish
// The largest menu file the page sends for import.
inline constexpr std::size_t kMaxImportBytes = 1024 * 1024;

// Where a stored photo is read: a path under the API without sign-in, whose
// random name is the capability. Empty for no photo.
std::string photoUrl(const std::string& imageName);
// The answer to GET /api/v1/photos/{name}, or nullopt for any other request.
std::optional<ApiResponse> servePhoto(const Config& config, const ApiRequest& request);

// Width and height from a JPEG's frame header; nullopt when it is not a JPEG.
struct ImageSize {
    int width = 0;
    int height = 0;
};
std::optional<ImageSize> jpegSize(std::string_view bytes);
// Standard Base64 with padding; nullopt for anything else.
std::optional<std::string> decodeBase64(std::string_view text);

// A dish's own copy of a stored photo for another dish (removed again if the
// change does not last); empty when there is none to copy.
ApiResult<std::string> copyPhoto(Context& c, const std::string& name);
// Removes a photo file no dish uses any more, once the change is durable.
void dropPhotoAfterCommit(Context& c, const std::string& name);

}  // namespace edge
