/*
 * Turns text into a QR code and the code into an 8-bit grey PNG held in memory. qrPng encodes the
 * text, paints each dark module as a black square on a white canvas and passes row pointers to
 * writeRows, where libpng hands its output to appendBytes. base64 is a separate helper for turning
 * bytes into text.
 */
#include "tables/qr_png.hpp"

#include <openssl/evp.h>
#include <png.h>
#include <qrencode.h>

#include <csetjmp>
#include <memory>
#include <vector>

namespace edge {
namespace {

constexpr int kQuietZone = 4;

struct FreeQr {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

// Frees the libpng structs on each way out of qrPng, also when only the first was created.
struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// Given a null flush function, libpng would use its default, which treats the io pointer as a
// FILE; here it is a string.
void flushNothing(png_structp) {}

// libpng reports failures by longjmp: nothing in this frame may need a
// destructor, so the rows and the output live with the caller.
bool writeRows(png_structp png, png_infop info, std::string* out, int width, png_bytepp rows) {
    // Must come before the calls that can fail: an error in any of them jumps back here and
    // returns false.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, appendBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(width), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::expected<QrImage, std::string> qrPng(std::string_view text, int scale) {
    // The view need not end in a zero byte, which the C call below relies on.
    std::string input(text);
    std::unique_ptr<QRcode, FreeQr> code(
        QRcode_encodeString(input.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
    if (!code) return std::unexpected("The link could not be encoded as a QR code.");

    // The quiet zone counts on both sides: 25 modules at scale 8 give (25 + 8) * 8 = 264 pixels.
    const int modules = code->width + 2 * kQuietZone;
    const int width = modules * scale;
    std::vector<png_byte> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(width),
                                 0xFF);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (!(code->data[y * code->width + x] & 1)) continue;  // bit 0: dark module
            for (int dy = 0; dy < scale; ++dy) {
                auto row = static_cast<std::size_t>((y + kQuietZone) * scale + dy) *
                           static_cast<std::size_t>(width);
                for (int dx = 0; dx < scale; ++dx)
                    pixels[row + static_cast<std::size_t>((x + kQuietZone) * scale + dx)] = 0;
            }
        }
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(width));
    // These point into pixels, which must not be resized before the image is written.
    for (int y = 0; y < width; ++y)
        rows[static_cast<std::size_t>(y)] = &pixels[static_cast<std::size_t>(y) * width];

    PngWriter writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (writer.png) writer.info = png_create_info_struct(writer.png);
    if (!writer.png || !writer.info) return std::unexpected("The QR image could not be drawn.");
    QrImage image{{}, width};
    if (!writeRows(writer.png, writer.info, &image.png, width, rows.data()))
        return std::unexpected("The QR image could not be drawn.");
    return image;
}

std::string base64(std::string_view bytes) {
    // Four characters per three bytes, rounded up: 5 bytes give 8. EVP_EncodeBlock also writes a
    // closing zero, which lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace edge
