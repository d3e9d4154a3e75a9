/*
 * Checks the QR answer for a table or service point: the link it encodes, the image that carries
 * it and the requests that are refused. The suite starts the edge with a public origin and reads
 * ids and tokens from the edge's own lists, then compares the answer with them. The image is
 * decoded from base64 and read by libpng, but the QR pattern itself is not scanned. A second
 * fixture leaves the origin out to reach the error for that setup.
 */
#include "support/fixture.hpp"

#include <openssl/evp.h>
#include <png.h>

namespace edge::test {
namespace {

// Each group of four characters becomes three bytes, and EVP_DecodeBlock counts padding as zero
// bytes in its result. The padding is therefore taken off by hand: "TQ==" decodes to n = 3, less
// 2, leaving one byte. Undecodable text gives an empty string, which pngSize then reports as {0,
// 0}.
std::string fromBase64(const std::string& text) {
    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) return {};
    std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

// Reads a PNG fully; returns its width and height, or {0, 0} when it is not one.
std::pair<unsigned, unsigned> pngSize(const std::string& bytes) {
    // libpng's simplified API requires a zeroed struct with the version set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {0, 0};
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    // The first call reads only the header. Decoding the pixels as well makes an image with a good
    // header but broken data fail here.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {0, 0};
    return {image.width, image.height};
}

}  // namespace

class TableQr : public EdgeTest {
protected:
    // The port in the origin must survive into the link, which the first test compares as a whole.
    TableQr() : EdgeTest({"--public-origin", "https://outlet.example:8443"}) {}
    std::string captain = edge_.login("captain@demo.example");
};

TEST_F(TableQr, LinksTheTablesGuestTokenOnThePublicOrigin) {
    json::value table = staff(captain, "GET", "/tables").json().at("tables").as_array()[3];
    Reply r = staff(captain, "GET",
                    "/tables/" + std::string(table.at("id").as_string()) + "/qr?format=json");
    ASSERT_EQ(r.status, 200u) << r.body;
    auto answer = r.json().as_object();
    EXPECT_EQ(answer.at("url").as_string(), "https://outlet.example:8443/order/" +
                                                std::string(table.at("guest_token").as_string()));
    EXPECT_EQ(answer.at("table_number"), table.at("number"));
    std::string encoded(answer.at("png_base64").as_string());
    EXPECT_TRUE(encoded.starts_with("iVBORw0KGgo"));
    EXPECT_LT(encoded.size(), 1'500'000u);
    auto [width, height] = pngSize(fromBase64(encoded));
    EXPECT_GT(width, 200u);
    // A QR code is square, so unequal sides would mean a distorted or cropped drawing.
    EXPECT_EQ(width, height);
}

TEST_F(TableQr, AKioskPointsCounterQrIsItsScanLinkWithoutATableNumber) {
    std::string manager = edge_.login("manager@demo.example");
    json::array points = staff(manager, "GET", "/service-points").json().at("points").as_array();
    json::object kiosk, counter;
    for (const auto& p : points) {
        if (p.at("kind") == "kiosk") kiosk = p.as_object();
        if (p.at("kind") == "counter") counter = p.as_object();
    }
    // Stops the test here if no kiosk was listed, since at("id") on an empty object would throw
    // instead of giving a clear failure.
    ASSERT_FALSE(kiosk.empty());
    Reply r = staff(captain, "GET",
                    "/tables/" + std::string(kiosk.at("id").as_string()) + "/qr?format=json");
    ASSERT_EQ(r.status, 200u) << r.body;
    auto answer = r.json().as_object();
    EXPECT_EQ(answer.at("url"), kiosk.at("scan_url"));
    EXPECT_FALSE(answer.contains("table_number"));
    EXPECT_TRUE(std::string(answer.at("png_base64").as_string()).starts_with("iVBORw0KGgo"));

    // A counter has no self-order link to draw.
    Reply plain = staff(captain, "GET",
                        "/tables/" + std::string(counter.at("id").as_string()) + "/qr?format=json");
    EXPECT_EQ(plain.status, 404u) << plain.body;
}

TEST_F(TableQr, RefusesWhatItCannotOrMayNotDraw) {
    struct Case {
        const char* name;
        std::string token;
        std::string path;
        unsigned status;
        const char* code;
    };
    std::string kitchen = edge_.login("kitchen@demo.example");
    // The first two cases expect the same status and code, so a caller can't tell another outlet's
    // table from one that doesn't exist. An empty code means that only the status is checked, as
    // for the kitchen role.
    for (const Case& c : {
             Case{"another outlet's table", captain, "/tables/tbl_kor_1/qr?format=json", 404,
                  "not_found"},
             Case{"unknown table", captain, "/tables/tbl_nope/qr?format=json", 404, "not_found"},
             Case{"no format", captain, "/tables/tbl_ind_1/qr", 400, "invalid_request"},
             Case{"another format", captain, "/tables/tbl_ind_1/qr?format=png", 400,
                  "invalid_request"},
             Case{"kitchen role", kitchen, "/tables/tbl_ind_1/qr?format=json", 403, ""},
         }) {
        SCOPED_TRACE(c.name);
        Reply r = staff(c.token, "GET", c.path);
        EXPECT_EQ(r.status, c.status) << r.body;
        if (*c.code) {
            EXPECT_EQ(errorCode(r), c.code);
        }
    }
}

// Passes no options, so this edge has no public origin from which to build a link.
class TableQrWithoutOrigin : public EdgeTest {};

TEST_F(TableQrWithoutOrigin, AsksForAPublicOrigin) {
    std::string cashier = edge_.login("cashier@demo.example");
    Reply r = staff(cashier, "GET", "/tables/tbl_ind_1/qr?format=json");
    EXPECT_EQ(r.status, 400u);
    EXPECT_EQ(errorCode(r), "public_origin_required");
    EXPECT_NE(r.body.find("--public-origin"), std::string::npos);
}

}  // namespace edge::test
