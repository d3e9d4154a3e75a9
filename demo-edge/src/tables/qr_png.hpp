#pragma once
// Draws text as a QR code in a PNG image (libqrencode + libpng).
#include <expected>
#include <string>
#include <string_view>

namespace edge {

struct QrImage {
    std::string png;  // the PNG file's bytes
    int width = 0;    // pixels, also the height
};

// Each module `scale` pixels square, with the standard four-module quiet zone.
std::expected<QrImage, std::string> qrPng(std::string_view text, int scale = 8);

std::string base64(std::string_view bytes);

}  // namespace edge
