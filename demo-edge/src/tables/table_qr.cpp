// The guest link of a table as an absolute address on the public origin and
// as a QR image. Devices reach the edge only there, so without a configured
// public origin no link is made up.
#include "core/app.hpp"
#include "core/roles.hpp"
#include "tables/routes.hpp"
#include "tables/qr_png.hpp"
#include "orders/service_points.hpp"
#include "core/capability.hpp"

#include <cctype>

namespace edge {
namespace {

// Tokens made here are Base64url; any other character is escaped all the same.
std::string pathSegment(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : text) {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        }
    }
    return out;
}

ApiResult<json::value> tableQr(Context& c) {
    if (c.req.query != "format=json")
        return refuse(400, "invalid_request", "Ask for the table QR with format=json.");
    // A table's guest menu, or a kiosk point's counter QR (its scan link, no table number).
    const std::string& id = c.params.at("id");
    auto table =
        c.db.prepare(
                "SELECT number, link_generation FROM dining_tables WHERE outlet_id = ? AND id = ? "
                "AND active = 1")
            .with(c.staff.outletId, id);
    std::optional<std::int64_t> number;
    std::string path;
    if (table.step()) {
        number = table.integer(0);
        path =
            "/order/" + pathSegment(tableCapability(c.app.capabilityKey(), id, table.integer(1)));
    } else if (auto token = kioskToken(c.db, c.app.capabilityKey(), c.staff.outletId, id)) {
        path = "/scan/" + pathSegment(*token);
    } else {
        return refuse(404, "not_found", "This table is not part of the outlet.");
    }
    const std::string& origin = c.app.config().publicOrigin;
    if (origin.empty())
        return refuse(400, "public_origin_required",
                      "This outlet server has no public HTTPS origin, so no guest link can be "
                      "made. Start it with "
                      "--public-origin.");
    std::string url = origin + path;
    auto image = qrPng(url);
    if (!image) return refuse(500, "qr_failed", image.error());
    json::object answer{{"url", url}, {"png_base64", base64(image->png)}};
    if (number) answer["table_number"] = *number;
    return answer;
}

}  // namespace

void addTableQrRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/tables/{id}/qr",
                .access = Access::Outlet,
                .roles = kFrontRoles,
                .handler = tableQr});
}

}  // namespace edge
