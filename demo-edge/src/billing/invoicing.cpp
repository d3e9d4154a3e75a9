// Billing settings, GST rates and the items' tax entries. Owners and managers
// change them, cashiers read them; each change carries the version it was
// made on. A change applies to orders taken afterwards only.
#include "billing/invoicing.hpp"
#include "core/roles.hpp"
#include "billing/routes.hpp"

#include "core/app.hpp"
#include "core/body.hpp"
#include "core/crypto.hpp"

#include <regex>

namespace edge {
namespace {

ApiError staleSettings() {
    return {409, "version_conflict",
            "Billing settings changed on another device. Review them and save again."};
}

json::object settingsJson(const BillingSettings& s) {
    return {{"tax_mode", s.taxMode},
            {"prices_include_tax", s.pricesIncludeTax},
            {"default_tax_rate_id", s.defaultTaxRateId},
            {"service_charge_bp", s.serviceChargeBp},
            {"round_to_minor", s.roundToMinor},
            {"cashier_max_discount_bp", s.cashierMaxDiscountBp},
            {"invoice_prefix", s.invoicePrefix},
            {"legal_name", s.legalName},
            {"gstin", s.gstin},
            {"fssai_number", s.fssaiNumber},
            {"version", s.version}};
}

// Tax invoices print it, so GST billing needs it.
std::string outletAddress(Db& db, const std::string& outletId) {
    // Gives an empty string both for an unknown outlet and for one without an address;
    // changeSettings treats either as no address on file.
    auto a = db.prepare("SELECT address FROM outlets WHERE id = ?").with(outletId);
    return a.step() ? a.text(0) : std::string();
}

// Builds the whole invoicing picture of an outlet. Both the read and the settings change answer
// with it, so a client that has just saved gets the new version and the current rates and items in
// one go. Switched-off rates are listed too, marked by their active flag.
json::object invoicingRecord(Db& db, const std::string& outletId) {
    json::array rates;
    auto r = db.prepare(
                   "SELECT id, name, rate_bp, active, version FROM tax_rates WHERE outlet_id = ? "
                   "ORDER BY position, id")
                 .with(outletId);
    while (r.step())
        rates.push_back(json::object{{"id", r.text(0)},
                                     {"name", r.text(1)},
                                     {"rate_bp", r.integer(2)},
                                     {"active", r.integer(3) != 0},
                                     {"version", r.integer(4)}});
    // An empty tax_rate_id on an item means that it follows the outlet's default rate.
    json::array items;
    auto i = db.prepare(
                   "SELECT id, name, tax_rate_id, hsn_sac FROM menu_items WHERE outlet_id = ? "
                   "ORDER BY position, id")
                 .with(outletId);
    while (i.step())
        items.push_back(json::object{{"menu_item_id", i.text(0)},
                                     {"name", i.text(1)},
                                     {"tax_rate_id", i.text(2)},
                                     {"hsn_sac", i.text(3)}});
    return {{"settings", settingsJson(billingSettings(db, outletId))},
            {"tax_rates", std::move(rates)},
            {"items", std::move(items)},
            {"outlet_address", outletAddress(db, outletId)}};
}

ApiResult<json::value> readSettings(Context& c) { return invoicingRecord(c.db, c.staff.outletId); }

// True for an empty string as well, so callers test emptiness or length themselves.
bool allDigits(const std::string& s) {
    return s.find_first_not_of("0123456789") == std::string::npos;
}

// Drops whitespace inside the text too, not just at its ends. The 17 characters allowed for the
// FSSAI number leave room for 14 digits typed in groups with three spaces between them.
std::string withoutSpace(const std::string& s) {
    std::string out;
    for (char ch : s)
        if (!std::isspace(static_cast<unsigned char>(ch))) out += ch;
    return out;
}

std::string upper(std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// Reads all fields first, then checks them, then compares the version, and writes last, so a
// refused request changes nothing. The fields are the full settings and not a partial change: an
// optional text left out is saved as empty, except the address, which then stays as stored.
ApiResult<json::value> changeSettings(Context& c) {
    BodyReader r(c.body);
    BillingSettings s;
    s.taxMode = r.oneOf("tax_mode", {"none", "gst"});
    bool include = r.optionalBool("prices_include_tax").value_or(false);
    s.defaultTaxRateId = trim(r.optionalText("default_tax_rate_id", 160).value_or(""));
    // Basis points, so the ceiling of 2500 is a 25% service charge; the cashier's discount limit
    // below may go up to 10,000, which is 100%.
    s.serviceChargeBp = r.integer("service_charge_bp", 0, 2500);
    s.roundToMinor = r.integer("round_to_minor", 0, 1000);
    s.cashierMaxDiscountBp = r.integer("cashier_max_discount_bp", 0, 10'000);
    s.invoicePrefix = trim(r.text("invoice_prefix", 4));
    s.legalName = trim(r.optionalText("legal_name", 120).value_or(""));
    s.gstin = upper(trim(r.optionalText("gstin", 15).value_or("")));
    s.fssaiNumber = withoutSpace(r.optionalText("fssai_number", 17).value_or(""));
    std::string address = trim(r.optionalText("address", 240).value_or(""));
    std::int64_t version = r.integer("version", 1, kMaxVersion);
    // The reader keeps its error until asked, so none of the values read above may be relied on
    // before this line.
    if (r.error()) return std::unexpected(*r.error());

    static const std::regex prefix("^[A-Za-z0-9]{1,4}$");
    static const std::regex gstin("^\\d{2}[A-Z0-9]{10}[0-9A-Z]Z[0-9A-Z]$");
    // The reader has only held the step to 0–1000; this narrows it to the five accepted values,
    // with 0 for no rounding. A step of 100 takes a total of 12,350 to 12,400.
    if (s.roundToMinor != 0 && s.roundToMinor != 50 && s.roundToMinor != 100 &&
        s.roundToMinor != 500 && s.roundToMinor != 1000)
        return fieldError("round_to_minor", "Choose a rounding step");
    if (!std::regex_match(s.invoicePrefix, prefix))
        return fieldError("invoice_prefix", "Invoice prefix must be 1–4 letters or digits");
    // The number is optional, so an empty one passes. The length is tested along with the digits
    // because allDigits alone would accept any count of them.
    if (!s.fssaiNumber.empty() && (s.fssaiNumber.size() != 14 || !allDigits(s.fssaiNumber)))
        return fieldError("fssai_number", "The FSSAI licence or registration number has 14 digits");
    bool gst = s.taxMode == "gst";
    // These demands apply to GST billing only. Without GST the legal name and GSTIN are stored as
    // typed, and neither has to be filled in.
    if (gst) {
        if (s.legalName.empty())
            return fieldError("legal_name", "Enter the registered legal name for tax invoices");
        if (!std::regex_match(s.gstin, gstin))
            return fieldError("gstin", "Enter a valid 15-character GSTIN");
        // No default rate is a valid choice. One that is named has to exist at this outlet and be
        // active, which a single lookup settles.
        if (!s.defaultTaxRateId.empty() &&
            !activeRateBp(c.db, c.staff.outletId, s.defaultTaxRateId))
            return fieldError("default_tax_rate_id",
                              "Choose an active GST rate as the default, or none.");
        // An address already on file is enough, so the form may leave the field out once the
        // outlet has one.
        if (address.empty() && outletAddress(c.db, c.staff.outletId).empty())
            return fieldError("address", "Enter the outlet’s address for tax invoices");
    } else {
        // Without GST the default rate is dropped, so switching GST back on means choosing it
        // again.
        s.defaultTaxRateId.clear();
    }
    // Prices can include tax only under GST; in the other mode the flag is saved as false whatever
    // was sent.
    s.pricesIncludeTax = gst && include;

    // The version the client worked from has to be the stored one, or the save would overwrite
    // another device's change. With version 4 stored, a request carrying 4 saves as 5, and a
    // second request still carrying 4 is refused.
    if (billingSettings(c.db, c.staff.outletId).version != version)
        return std::unexpected(staleSettings());
    s.version = version + 1;
    // Inserts the outlet's row or, if there is one, replaces its columns with the new values. A
    // setting added later has to go into the column list, the placeholders, the update part and
    // the bound values, in the same order.
    c.db.prepare(
            "INSERT INTO billing_settings (outlet_id, tax_mode, prices_include_tax, "
            "default_tax_rate_id,"
            " service_charge_bp, round_to_minor, cashier_max_discount_bp, invoice_prefix, "
            "legal_name, gstin,"
            " fssai_number, version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT "
            "(outlet_id) DO UPDATE SET"
            " tax_mode = excluded.tax_mode, prices_include_tax = excluded.prices_include_tax,"
            " default_tax_rate_id = excluded.default_tax_rate_id, service_charge_bp = "
            "excluded.service_charge_bp,"
            " round_to_minor = excluded.round_to_minor, cashier_max_discount_bp = "
            "excluded.cashier_max_discount_bp,"
            " invoice_prefix = excluded.invoice_prefix, legal_name = excluded.legal_name, gstin = "
            "excluded.gstin,"
            " fssai_number = excluded.fssai_number, version = excluded.version")
        .with(c.staff.outletId, s.taxMode, s.pricesIncludeTax, s.defaultTaxRateId,
              s.serviceChargeBp, s.roundToMinor, s.cashierMaxDiscountBp, s.invoicePrefix,
              s.legalName, s.gstin, s.fssaiNumber, s.version)
        .run();
    // The address lives on the outlet and not in the settings row. An empty one leaves the stored
    // address alone, so this route can replace it but not clear it.
    if (!address.empty())
        c.db.prepare("UPDATE outlets SET address = ? WHERE id = ?")
            .with(address, c.staff.outletId)
            .run();
    return invoicingRecord(c.db, c.staff.outletId);
}

// The fields that creating and changing a rate have in common.
struct RateFields {
    std::string name;
    std::int64_t rateBp = 0;
};

// Takes the caller's reader by reference, so changeRate can go on to read its further fields from
// the same body.
ApiResult<RateFields> readRate(BodyReader& r) {
    RateFields f;
    f.name = trim(r.text("name", 60));
    f.rateBp = r.integer("rate_bp", 0, 5000);
    if (r.error()) return std::unexpected(*r.error());
    // Catches a name made up of blanks, which is empty once trimmed.
    if (f.name.empty()) return fieldError("name", "Enter a name");
    return f;
}

// Reads the rate back from the table, so the answer shows what was stored, version included. An id
// that isn't at this outlet gives an empty object.
json::object rateJson(Db& db, const std::string& outletId, const std::string& id) {
    auto r = db.prepare(
                   "SELECT id, name, rate_bp, active, version FROM tax_rates WHERE outlet_id = ? "
                   "AND id = ?")
                 .with(outletId, id);
    if (!r.step()) return {};
    return {{"id", r.text(0)},
            {"name", r.text(1)},
            {"rate_bp", r.integer(2)},
            {"active", r.integer(3) != 0},
            {"version", r.integer(4)}};
}

ApiResult<json::value> createRate(Context& c) {
    BodyReader r(c.body);
    auto f = readRate(r);
    if (!f) return std::unexpected(f.error());
    // One query answers two questions: how many rates there are, for the limit, and the highest
    // position, for placing the new one last. With positions 1 and 2 taken the new rate gets 3;
    // with no rates COALESCE gives 0 and it gets 1.
    auto count =
        c.db.prepare(
                "SELECT COUNT(*), COALESCE(MAX(position), 0) FROM tax_rates WHERE outlet_id = ?")
            .with(c.staff.outletId);
    count.step();
    // Switched-off rates count as well. With 49 rates the fiftieth is still accepted; with 50 the
    // next is refused.
    if (count.integer(0) >= 50)
        return refuse(422, "too_many_rates", "An outlet keeps at most 50 GST rates.");
    std::string id = "txr_" + randomHex(8);
    c.db.prepare(
            "INSERT INTO tax_rates (id, outlet_id, name, rate_bp, active, position, version) "
            "VALUES (?, ?, ?, ?, 1, ?, 1)")
        .with(id, c.staff.outletId, f->name, f->rateBp, count.integer(1) + 1)
        .run();
    return rateJson(c.db, c.staff.outletId, id);
}

ApiResult<json::value> changeRate(Context& c) {
    BodyReader r(c.body);
    auto f = readRate(r);
    if (!f) return std::unexpected(f.error());
    // Stays an optional so that leaving it out differs from sending false: without it the update
    // below keeps the stored flag.
    auto active = r.optionalBool("active");
    std::int64_t version = r.integer("version", 1, kMaxVersion);
    if (r.error()) return std::unexpected(*r.error());
    const std::string& id = c.params.at("id");
    auto current =
        c.db.prepare("SELECT version, active FROM tax_rates WHERE outlet_id = ? AND id = ?")
            .with(c.staff.outletId, id);
    if (!current.step())
        return refuse(404, "not_found", "This GST rate does not exist at this outlet.");
    // Comes after the 404, since only a rate that exists has a version to compare. The update then
    // raises the version, so a second save made on the old one is refused.
    if (current.integer(0) != version)
        return refuse(409, "version_conflict",
                      "This GST rate changed on another device. Review it and save again.");
    c.db.prepare(
            "UPDATE tax_rates SET name = ?, rate_bp = ?, active = ?, version = version + 1 WHERE "
            "outlet_id = ? AND id = ?")
        .with(f->name, f->rateBp, active.value_or(current.integer(1) != 0), c.staff.outletId, id)
        .run();
    return rateJson(c.db, c.staff.outletId, id);
}

ApiResult<json::value> changeItemTax(Context& c) {
    BodyReader r(c.body);
    std::string rateId = trim(r.optionalText("tax_rate_id", 160).value_or(""));
    std::string hsn = trim(r.optionalText("hsn_sac", 8).value_or(""));
    if (r.error()) return std::unexpected(*r.error());
    // Empty clears the code. Otherwise the reader's limit of 8 gives the upper bound and this line
    // the lower, so "996" is refused and "9963" passes.
    if (!hsn.empty() && (!allDigits(hsn) || hsn.size() < 4))
        return fieldError("hsn_sac", "HSN/SAC must be 4 to 8 digits.");
    // An empty rate id puts the item back on the outlet's default; a named rate must be active at
    // this outlet.
    if (!rateId.empty() && !activeRateBp(c.db, c.staff.outletId, rateId))
        return fieldError("tax_rate_id", "Choose an active GST rate, or the outlet default.");
    const std::string& id = c.params.at("menu_item_id");
    c.db.prepare(
            "UPDATE menu_items SET tax_rate_id = ?, hsn_sac = ? WHERE outlet_id = ? AND id = ?")
        .with(rateId, hsn, c.staff.outletId, id)
        .run();
    // SQLite counts the rows an UPDATE matched, even if their values stay the same, so 0 means
    // that the dish isn't at this outlet and not that nothing was different.
    if (c.db.changes() == 0)
        return refuse(404, "not_found", "This dish is not on the outlet's menu.");
    auto i =
        c.db.prepare("SELECT id, name, tax_rate_id, hsn_sac FROM menu_items WHERE id = ?").with(id);
    i.step();
    return json::object{{"menu_item_id", i.text(0)},
                        {"name", i.text(1)},
                        {"tax_rate_id", i.text(2)},
                        {"hsn_sac", i.text(3)}};
}

}  // namespace

// An outlet without a row gets the defaults of BillingSettings, the same values that seedBilling
// stores, so callers needn't handle a missing row.
BillingSettings billingSettings(Db& db, const std::string& outletId) {
    BillingSettings s;
    auto r =
        db.prepare(
              "SELECT tax_mode, prices_include_tax, default_tax_rate_id, service_charge_bp, "
              "round_to_minor,"
              " cashier_max_discount_bp, invoice_prefix, legal_name, gstin, fssai_number, version"
              " FROM billing_settings WHERE outlet_id = ?")
            .with(outletId);
    if (!r.step()) return s;
    // Columns are read by position, so a change to the SELECT list shifts the numbers below it.
    s.taxMode = r.text(0);
    s.pricesIncludeTax = r.integer(1) != 0;
    s.defaultTaxRateId = r.text(2);
    s.serviceChargeBp = r.integer(3);
    s.roundToMinor = r.integer(4);
    s.cashierMaxDiscountBp = r.integer(5);
    s.invoicePrefix = r.text(6);
    s.legalName = r.text(7);
    s.gstin = r.text(8);
    s.fssaiNumber = r.text(9);
    s.version = r.integer(10);
    return s;
}

// Nothing means no such active rate, while a rate of 0% comes back as a present 0. Callers that
// only want to know whether the rate can be used test the optional and not the number, so a 0%
// rate passes.
std::optional<std::int64_t> activeRateBp(Db& db, const std::string& outletId,
                                         const std::string& rateId) {
    if (rateId.empty()) return std::nullopt;
    auto r =
        db.prepare("SELECT rate_bp FROM tax_rates WHERE outlet_id = ? AND id = ? AND active = 1")
            .with(outletId, rateId);
    if (!r.step()) return std::nullopt;
    return r.integer(0);
}

// Gives each outlet that has no billing settings a default row and two starting GST rates. Having
// the row is the mark of being done, so a repeated run leaves the settings and rates of such
// outlets alone.
void seedBilling(Db& db) {
    // One transaction covers all of it. If the settings row were saved without its rates, the next
    // run would skip that outlet and the rates would stay absent.
    Transaction tx(db);
    // The ids are collected before anything is written, because the query reads billing_settings
    // and the loop below inserts into it.
    std::vector<std::string> outlets;
    auto o = db.prepare(
        "SELECT id FROM outlets WHERE id NOT IN (SELECT outlet_id FROM billing_settings)");
    while (o.step()) outlets.push_back(o.text(0));
    for (const auto& id : outlets) {
        BillingSettings s;
        db.prepare(
              "INSERT INTO billing_settings (outlet_id, tax_mode, prices_include_tax, "
              "default_tax_rate_id,"
              " service_charge_bp, round_to_minor, cashier_max_discount_bp, invoice_prefix, "
              "legal_name, gstin,"
              " fssai_number, version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .with(id, s.taxMode, s.pricesIncludeTax, s.defaultTaxRateId, s.serviceChargeBp,
                  s.roundToMinor, s.cashierMaxDiscountBp, s.invoicePrefix, s.legalName, s.gstin,
                  s.fssaiNumber, s.version)
            .run();
        // OR IGNORE lets a rate that is already there stand and carries on with the rest.
        auto rate = db.prepare(
            "INSERT OR IGNORE INTO tax_rates (id, outlet_id, name, rate_bp, active, position, "
            "version)"
            " VALUES (?, ?, ?, ?, 1, ?, 1)");
        rate.with("gst5", id, "GST 5%", 500, 1).run();
        // SQLite won't bind new values to a statement that has been stepped and not reset, so the
        // reset comes between the two rates.
        rate.reset();
        rate.with("gst18", id, "GST 18%", 1800, 2).run();
        // Fills in only items that have no code, and only while the outlet is being seeded, so a
        // code cleared later stays empty.
        db.prepare("UPDATE menu_items SET hsn_sac = '9963' WHERE outlet_id = ? AND hsn_sac = ''")
            .with(id)
            .run();
    }
    tx.commit();
}

// Reading is open to the cash roles, while the four changes are for managers only.
void addInvoicingRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/invoicing/settings",
                .access = Access::Outlet,
                .roles = kCashRoles,
                .handler = readSettings});
    routes.add({.method = "PATCH",
                .path = "/invoicing/settings",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = changeSettings});
    routes.add({.method = "POST",
                .path = "/invoicing/tax-rates",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = createRate});
    routes.add({.method = "PATCH",
                .path = "/invoicing/tax-rates/{id}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = changeRate});
    // changeItemTax looks the dish up under this placeholder's name, so renaming it here means
    // renaming it there.
    routes.add({.method = "PATCH",
                .path = "/invoicing/items/{menu_item_id}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = changeItemTax});
}

}  // namespace edge
