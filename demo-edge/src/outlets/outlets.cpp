// Outlet administration by owners. An owner sees every outlet of the
// restaurant and changes those assigned to them; a new outlet starts ready
// to trade (tables, a kitchen station, the current outlet's billing
// preferences) with an empty menu. A deactivated outlet keeps its data.
#include "outlets/outlets.hpp"
#include "core/roles.hpp"
#include "outlets/routes.hpp"

#include "core/body.hpp"
#include "core/crypto.hpp"
#include "tables/table_link.hpp"
#include "storage/zone.hpp"

#include <array>
#include <regex>

namespace edge {
namespace {

// Handles the three /outlets routes: list, create and change. Create and change both read the body
// through readFields, which fills OutletFields; create demands the five fields, while a change
// treats an unset optional as "leave as it is" and an empty string as a value to store. Name,
// timezone and address live in outlets, but gstin and fssai are written to billing_settings, whose
// version rises with each such change. Listing covers the whole tenant, whereas changing also
// needs a user_outlets row, which createOutlet adds for the creator.
struct OutletFields {
    std::optional<std::string> name, timezone, address, gstin, fssai;
};

// The five fields as the outlet dialog sends them; `all` when each is required.
ApiResult<OutletFields> readFields(const json::object& body, bool all) {
    BodyReader r(body);
    OutletFields f;
    auto text = [&](const char* field, std::size_t max,
                    const std::string& label) -> std::optional<std::string> {
        // Only a partial change can yield nullopt. With `all` set every field gets a value, which
        // is what lets createOutlet and copyBilling dereference the optionals without a check.
        if (!all && !r.has(field)) return std::nullopt;
        // The reader is given twice the limit because blanks are trimmed afterwards; the real
        // limit is tested on the trimmed value below.
        std::string value = trim(r.text(field, max * 2, false));
        if (!r.error() && (codePoints(value) > max || hasControlCharacter(value)))
            r.invalid(field, label + " must be at most " + std::to_string(max) +
                                 " characters without control characters.");
        return value;
    };
    f.name = text("name", 80, "Outlet name");
    // The checks from here on are skipped once an error is set, so a later field does not replace
    // the first problem found.
    if (!r.error() && f.name && f.name->empty()) r.invalid("name", "Outlet name is required.");
    f.timezone = text("timezone", 64, "Timezone");
    if (!r.error() && f.timezone) {
        if (f.timezone->empty())
            r.invalid("timezone", "Timezone is required.");
        else if (!knownZone(*f.timezone))
            r.invalid("timezone", "Choose a valid timezone such as Asia/Kolkata.");
    }
    f.address = text("address", 240, "Address");
    f.gstin = text("gstin", 15, "GSTIN");
    if (!r.error() && f.gstin) {
        // Upper-cased before matching, so a number typed in lower case is accepted and stored in
        // capitals. The cast matters: toupper is undefined for a negative char, which bytes of
        // non-ASCII text can be.
        for (auto& c : *f.gstin) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Two digits, ten letters or digits, one more, a fixed Z and a last one: 2 + 10 + 1 + 1 +
        // 1 = 15 characters. Only the shape is tested.
        static const std::regex gstin("^[0-9]{2}[A-Z0-9]{10}[0-9A-Z]Z[0-9A-Z]$");
        // An empty number passes, as an outlet may have no registration; copyBilling then switches
        // its tax off.
        if (!f.gstin->empty() && !std::regex_match(*f.gstin, gstin))
            r.invalid("gstin", "GSTIN must be a 15-character GST number.");
    }
    f.fssai = text("fssai_number", 20, "FSSAI number");
    if (!r.error() && f.fssai) {
        // Blanks inside the number are dropped before the digits are counted: "1234 5678 9012 34"
        // has 17 characters, fits the limit of 20 and is stored as 14 digits. Empty is accepted
        // here too.
        std::string digits;
        for (char c : *f.fssai)
            if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
        *f.fssai = digits;
        static const std::regex fssai("^[0-9]{14}$");
        if (!digits.empty() && !std::regex_match(digits, fssai))
            r.invalid("fssai_number", "The FSSAI number has 14 digits.");
    }
    if (r.error()) return std::unexpected(*r.error());
    return f;
}

// True when a user_outlets row links the two. This separates outlets a user may change from those
// listOutlets merely shows.
bool member(Db& db, const std::string& userId, const std::string& outletId) {
    return db.prepare("SELECT 1 FROM user_outlets WHERE user_id = ? AND outlet_id = ?")
        .with(userId, outletId)
        .step();
}

// The first parameter marks the caller's own outlets, the second limits the list to the tenant.
// Inactive outlets are listed too, with their flag, so that they can be activated again. The LEFT
// JOIN keeps an outlet that has no billing settings and shows its numbers as empty. The column
// indexes below follow the SELECT order.
ApiResult<json::value> listOutlets(Context& c) {
    auto s =
        c.db.prepare(
                "SELECT o.id, o.name, o.timezone, o.address, COALESCE(b.gstin, ''), "
                "COALESCE(b.fssai_number, ''),"
                " o.active, EXISTS (SELECT 1 FROM user_outlets u WHERE u.user_id = ? AND "
                "u.outlet_id = o.id),"
                " (SELECT COUNT(*) FROM dining_tables t WHERE t.outlet_id = o.id AND t.active = 1),"
                " (SELECT COUNT(*) FROM menu_items m WHERE m.outlet_id = o.id)"
                " FROM outlets o LEFT JOIN billing_settings b ON b.outlet_id = o.id WHERE "
                "o.tenant_id = ?"
                " ORDER BY o.position, o.id")
            .with(c.staff.userId, c.staff.tenantId);
    json::array list;
    while (s.step())
        list.push_back(json::object{{"id", s.text(0)},
                                    {"name", s.text(1)},
                                    {"timezone", s.text(2)},
                                    {"address", s.text(3)},
                                    {"gstin", s.text(4)},
                                    {"fssai_number", s.text(5)},
                                    {"active", s.integer(6) != 0},
                                    {"member", s.integer(7) != 0},
                                    {"tables", s.integer(8)},
                                    {"menu_items", s.integer(9)}});
    return json::object{{"outlets", std::move(list)}};
}

// A new outlet's invoices carry its own registration, never another outlet's.
void copyBilling(Db& db, const std::string& from, const std::string& to, const OutletFields& f) {
    // Numbered parameters let the GSTIN be bound once and used three times. Without one, tax_mode
    // becomes 'none' and prices_include_tax 0, whatever the source outlet has; the other
    // preferences are copied as they are and the version starts at 1.
    db.prepare(
          "INSERT INTO billing_settings (outlet_id, tax_mode, prices_include_tax, "
          "default_tax_rate_id, service_charge_bp,"
          " round_to_minor, cashier_max_discount_bp, invoice_prefix, legal_name, gstin, "
          "fssai_number, version)"
          " SELECT ?1, CASE WHEN ?2 = '' THEN 'none' ELSE tax_mode END, CASE WHEN ?2 = '' THEN 0 "
          "ELSE prices_include_tax END,"
          " default_tax_rate_id, service_charge_bp, round_to_minor, cashier_max_discount_bp, "
          "invoice_prefix, legal_name,"
          " ?2, ?3, 1 FROM billing_settings WHERE outlet_id = ?4")
        .with(to, *f.gstin, *f.fssai, from)
        .run();
    // The rates keep their ids, so the default_tax_rate_id copied above still points at a rate of
    // the new outlet. The same id therefore occurs in several outlets, and a lookup needs
    // outlet_id as well.
    db.prepare(
          "INSERT INTO tax_rates (id, outlet_id, name, rate_bp, active, position, version)"
          " SELECT id, ?, name, rate_bp, active, position, 1 FROM tax_rates WHERE outlet_id = ?")
        .with(to, from)
        .run();
}

// The outlet row goes in first because the station, tables, billing settings and membership all
// carry its id.
ApiResult<json::value> createOutlet(Context& c) {
    auto f = readFields(c.body, true);
    if (!f) return std::unexpected(f.error());
    std::string id = "out_" + randomHex(8);
    // The new outlet sorts last in its tenant: with positions 1 and 2 taken it gets 3, and a
    // tenant's first outlet gets 1.
    c.db.prepare(
            "INSERT INTO outlets (id, tenant_id, name, timezone, position, address, active)"
            " VALUES (?, ?, ?, ?, (SELECT COALESCE(MAX(position), 0) + 1 FROM outlets WHERE "
            "tenant_id = ?), ?, 1)")
        .with(id, c.staff.tenantId, *f->name, *f->timezone, c.staff.tenantId, *f->address)
        .run();
    // This id equals kDefaultStation, the station routeFor falls back to, so the two must change
    // together. It repeats in each outlet created here; outlet_id tells the stations apart.
    c.db.prepare(
            "INSERT INTO stations (id, outlet_id, name, sort_order) VALUES ('kitchen', ?, "
            "'Kitchen', 0)")
        .with(id)
        .run();
    for (int n = 1; n <= 6; ++n)
        insertTable(c.db, c.app.capabilityKey(),
                    {"tbl_" + randomHex(8), id, n, "Table " + std::to_string(n), 4});
    copyBilling(c.db, c.staff.outletId, id, *f);
    // Without this row the member check in changeOutlet would refuse the outlet's own creator.
    c.db.prepare("INSERT INTO user_outlets (user_id, outlet_id) VALUES (?, ?)")
        .with(c.staff.userId, id)
        .run();
    return json::object{{"id", id}};
}

// Makes one of two kinds of change: the active flag alone, or any subset of the five text fields.
// The checks run from existence to membership to content, so a refusal comes before anything is
// written.
ApiResult<json::value> changeOutlet(Context& c) {
    const std::string& id = c.params.at("id");
    // Another tenant's outlet is answered with the same 404 as an unknown id, so the reply does
    // not reveal that it exists.
    auto found = c.db.prepare("SELECT active FROM outlets WHERE id = ? AND tenant_id = ?")
                     .with(id, c.staff.tenantId);
    if (!found.step()) return refuse(404, "not_found", "No such outlet.");
    bool active = found.integer(0) != 0;
    if (!member(c.db, c.staff.userId, id))
        return refuse(403, "forbidden", "You can change only outlets you run.");

    if (c.body.contains("active")) {
        // Taking the flag alone means a refused deactivation cannot leave text fields half
        // applied, and a text change cannot be dropped by the early return below.
        if (c.body.size() != 1) return fieldError("active", "Send the active flag on its own.");
        BodyReader r(c.body);
        auto wanted = r.optionalBool("active");
        if (!wanted) return fieldError("active", "The field active must be true or false.");
        // The guards apply only when an active outlet is switched off. Activating, or repeating
        // the current state, goes straight to the update.
        if (!*wanted && active) {
            if (id == c.staff.outletId)
                return refuse(409, "current_outlet",
                              "Switch to another outlet before deactivating this one.");
            // The outlet itself is left out of the count, so zero means it is the last active one.
            auto others = c.db.prepare(
                                  "SELECT COUNT(*) FROM outlets WHERE tenant_id = ? AND active = 1 "
                                  "AND id <> ?")
                              .with(c.staff.tenantId, id);
            others.step();
            if (others.integer(0) == 0)
                return refuse(409, "last_outlet",
                              "The restaurant must keep at least one active outlet.");
        }
        c.db.prepare("UPDATE outlets SET active = ? WHERE id = ?").with(*wanted, id).run();
        return json::object{{"id", id}, {"active", *wanted}};
    }

    auto f = readFields(c.body, false);
    if (!f) return std::unexpected(f.error());
    // Reached with a body that holds none of the five fields. A field sent with its present value
    // still counts as a change.
    if (!f->name && !f->timezone && !f->address && !f->gstin && !f->fssai)
        return fieldError("name", "Nothing changed.");
    // Each field has its own UPDATE, so a column that was not sent is never touched.
    if (f->name) c.db.prepare("UPDATE outlets SET name = ? WHERE id = ?").with(*f->name, id).run();
    if (f->timezone)
        c.db.prepare("UPDATE outlets SET timezone = ? WHERE id = ?").with(*f->timezone, id).run();
    if (f->address)
        c.db.prepare("UPDATE outlets SET address = ? WHERE id = ?").with(*f->address, id).run();
    // The registration numbers are the billing settings' own; a change here is
    // a change there, seen by anyone holding that version.
    if (f->gstin)
        c.db.prepare(
                "UPDATE billing_settings SET gstin = ?, version = version + 1 WHERE outlet_id = ?")
            .with(*f->gstin, id)
            .run();
    // Sending both numbers runs both updates and raises the version twice, for instance from 4 to
    // 6.
    if (f->fssai)
        c.db.prepare(
                "UPDATE billing_settings SET fssai_number = ?, version = version + 1 WHERE "
                "outlet_id = ?")
            .with(*f->fssai, id)
            .run();
    return json::object{{"id", id}};
}

}  // namespace

// The {id} in the PATCH path is what changeOutlet reads from c.params. Only the two routes that
// write are marked as commands.
void addOutletRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/outlets",
                .access = Access::Outlet,
                .roles = kOwners,
                .handler = listOutlets});
    routes.add({.method = "POST",
                .path = "/outlets",
                .access = Access::Outlet,
                .roles = kOwners,
                .command = true,
                .handler = createOutlet});
    routes.add({.method = "PATCH",
                .path = "/outlets/{id}",
                .access = Access::Outlet,
                .roles = kOwners,
                .command = true,
                .handler = changeOutlet});
}

}  // namespace edge
