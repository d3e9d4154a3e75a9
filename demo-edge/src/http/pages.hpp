#pragma once
// The client's pages for devices that reach the edge, not the desktop: a
// guest's phone, a kiosk tablet, a TV. Only the device paths, the client's
// own files and a runtime configuration naming this edge; never a listing.
#include "core/api.hpp"
#include "core/config.hpp"

#include <optional>
#include <string>

namespace edge {

// nullopt when the path is not one of the pages or files (the API decides).
std::optional<ApiResponse> servePage(const Config& config, const ApiRequest& request);

std::string contentTypeFor(const std::string& path);

}  // namespace edge
