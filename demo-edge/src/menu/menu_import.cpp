// The menu as a CSV file: export, and an import that first previews what it
// would do row by row and then applies all of it in one transaction or none.
#include "core/body.hpp"
#include "core/roles.hpp"
#include "menu/routes.hpp"
#include "core/crypto.hpp"
#include "menu/menu_csv.hpp"
#include "menu/menu_copy.hpp"
#include "menu/import_changes.hpp"
#include "menu/workspace.hpp"

#include <algorithm>
#include <map>

namespace edge {
namespace {
// Written as the export's first line and quoted in the import's header error. kColumns holds the
// same names for the lookup, so a change to one needs the same change in the other.
constexpr std::string_view kHeader =
    "category,name,price,dietary,description,available,tax_rate,hsn_sac";
const std::vector<std::string> kColumns = {"category",    "name",      "price",    "dietary",
                                           "description", "available", "tax_rate", "hsn_sac"};

using Item = MenuDish;

// Loads retired dishes too, because plan needs them to refuse a row that names one. The braces
// fill MenuDish by position, so the SELECT order has to match its fields.
std::vector<Item> loadMenu(Db& db, const std::string& outlet) {
    auto s = db.prepare(
                   "SELECT id, name, category, description, dietary, hsn_sac, price_minor, "
                   "available, tax_rate_bp, retired"
                   " FROM menu_items WHERE outlet_id = ? ORDER BY position, id")
                 .with(outlet);
    std::vector<Item> items;
    while (s.step()) {
        Item i{s.text(0), s.text(1),    s.text(2),         s.text(3), s.text(4),
               s.text(5), s.integer(6), s.integer(7) != 0, {}};
        if (!s.isNull(8)) i.taxBp = s.integer(8);
        i.retired = s.integer(9) != 0;
        items.push_back(std::move(i));
    }
    return items;
}

std::string dietaryCell(const std::string& dietary) {
    return dietary == "nonveg" ? "non-veg" : dietary;
}

// Builds the file in menu order with CRLF line ends. A missing tax rate becomes an empty cell and
// a rate of zero becomes 0; readRow keeps the two apart when the file comes back.
ApiResult<json::value> exportMenu(Context& c) {
    auto items = loadMenu(c.db, c.staff.outletId);
    std::string csv(kHeader);
    csv += "\r\n";
    for (const auto& i : items) {
        if (i.retired) continue;
        csv += csvField(i.category) + "," + csvField(i.name) + "," + formatRupees(i.price) + "," +
               dietaryCell(i.dietary) + "," + csvField(i.description) + "," +
               (i.available ? "yes" : "no") + "," + (i.taxBp ? formatPercent(*i.taxBp) : "") + "," +
               csvField(i.hsn) + "\r\n";
    }
    auto exported =
        std::count_if(items.begin(), items.end(), [](const Item& i) { return !i.retired; });
    return json::object{{"csv", csv}, {"items", exported}};
}

// An empty cell is a valid answer, the empty string, while nullopt means the word is not known and
// becomes a row error.
std::optional<std::string> readDietary(const std::string& cell) {
    std::string v = lowerAscii(trim(cell));
    if (v.empty()) return std::string();
    if (v == "veg" || v == "vegetarian" || v == "v") return std::string("veg");
    if (v == "vegan") return std::string("vegan");
    if (v == "non-veg" || v == "nonveg" || v == "non veg" || v == "non-vegetarian" || v == "nv")
        return std::string("nonveg");
    return std::nullopt;
}

// An empty cell reads as available, so under an available column a sold-out dish needs a no to
// stay sold out. Leaving the column out keeps the stored flag of a dish already on the menu.
std::optional<bool> readFlag(const std::string& cell) {
    std::string v = lowerAscii(trim(cell));
    if (v.empty() || v == "yes" || v == "y" || v == "true" || v == "1" || v == "available")
        return true;
    if (v == "no" || v == "n" || v == "false" || v == "0" || v == "sold out" || v == "unavailable")
        return false;
    return std::nullopt;
}

// The bytes are read as unsigned: with a signed char, UTF-8 bytes from 0x80 up would be negative,
// fall below 0x20 and make names in other scripts fail.
bool hasControl(const std::string& text) {
    for (unsigned char ch : text)
        if ((ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') || ch == 0x7f) return true;
    return false;
}

// Catches rows such as ,,, which parseCsv keeps because they have several fields.
bool isBlank(const CsvRecord& r) {
    for (const auto& f : r.fields)
        if (!trim(f).empty()) return false;
    return true;
}

// The verdict on one data row. An empty action means no problem and no decision yet; plan then
// sets create, update, unchanged or error. On an error, item may be filled in part. existing
// points into the menu vector given to plan, so that vector must outlive the row and stay
// unchanged.
struct Row {
    std::size_t line = 0;
    std::string action, name, category, message;
    std::int64_t price = 0;
    Item item;  // the dish as it should be after the import
    const Item* existing = nullptr;
    std::vector<FieldChange> changes;
    std::vector<std::string> warnings;
};

// previewId hashes this JSON as well, so a change to its form or its messages also changes the
// preview IDs.
json::object rowJson(const Row& r) {
    json::object row{{"line", r.line},         {"action", r.action},     {"name", r.name},
                     {"category", r.category}, {"price_minor", r.price}, {"message", r.message}};
    json::array changes;
    for (const auto& c : r.changes)
        changes.push_back(json::object{{"field", c.field}, {"from", c.from}, {"to", c.to}});
    row["changes"] = std::move(changes);
    json::array warnings;
    for (const auto& w : r.warnings) warnings.push_back(json::string(w));
    row["warnings"] = std::move(warnings);
    return row;
}

// Reads one record against the columns of the header. The first problem
// becomes the row's message.
void readRow(Row& row, const CsvRecord& record, const std::map<std::string, std::size_t>& columns) {
    auto has = [&](const std::string& name) { return columns.contains(name); };
    // A record shorter than the header reads as empty in its missing cells, as if the commas had
    // been there.
    auto cell = [&](const std::string& name) -> std::string {
        auto it = columns.find(name);
        return it == columns.end() || it->second >= record.fields.size()
                   ? std::string()
                   : record.fields[it->second];
    };
    // Set before the checks so that a failed row still shows its name and category in the preview.
    row.name = trim(cell("name"));
    row.category = trim(cell("category"));
    auto fail = [&](std::string message) {
        row.action = "error";
        row.message = std::move(message);
    };
    // A malformed record may have its cells split in the wrong places, so its own error comes
    // before any judgement of the cells.
    if (!record.error.empty()) return fail(record.error);
    for (const auto& f : record.fields)
        if (hasControl(f)) return fail("This row contains a control character.");
    if (row.name.empty()) return fail("Enter the dish name.");
    if (utf16Units(row.name) > 120) return fail("The name is longer than 120 characters.");
    if (row.category.empty()) return fail("Enter the dish's category.");
    if (utf16Units(row.category) > 80) return fail("The category is longer than 80 characters.");
    auto price = parseRupees(cell("price"));
    if (!price) return fail("Enter the price in rupees, for example 240 or 240.50.");
    row.price = *price;
    if (*price < 1) return fail("Enter a price above zero.");
    if (*price > kMaxPriceMinor) return fail("The price is above ₹1,00,000.");

    Item& item = row.item;
    // Starting from the stored dish keeps the values of columns the file leaves out, along with
    // the dish's ID and retired flag, so the comparison in plan sees real differences alone.
    if (row.existing) item = *row.existing;
    item.name = row.name;
    item.category = row.category;
    item.price = *price;
    if (has("dietary")) {
        auto dietary = readDietary(cell("dietary"));
        if (!dietary) return fail("Dietary must be veg, vegan, non-veg or empty.");
        item.dietary = *dietary;
    }
    if (has("description")) {
        item.description = trim(cell("description"));
        if (utf16Units(item.description) > 500)
            return fail("The description is longer than 500 characters.");
    }
    if (has("available")) {
        auto available = readFlag(cell("available"));
        if (!available) return fail("Available must be yes or no.");
        item.available = *available;
    }
    if (has("tax_rate")) {
        std::string text = trim(cell("tax_rate"));
        if (text.empty()) {
            item.taxBp.reset();
        } else if (auto bp = parsePercent(text)) {
            item.taxBp = *bp;
        } else {
            return fail("The tax rate must be a percentage from 0 to 100, for example 5.");
        }
    }
    if (has("hsn_sac")) {
        std::string text = trim(cell("hsn_sac"));
        // An empty text passes the digit test too, hence the separate check for it; an empty cell
        // clears the code. 2106 passes, 210 is too short.
        bool digits = text.find_first_not_of("0123456789") == std::string::npos;
        if (!text.empty() && (!digits || text.size() < 4 || text.size() > 8))
            return fail("HSN/SAC must be 4 to 8 digits.");
        item.hsn = text;
    }
}

struct Plan {
    std::vector<Row> rows;
    std::vector<std::string> warnings;
};

// Works out what the file would do without touching the database. The checks on a row run in
// order, and the later ones are skipped once action is set, so the first problem found is the one
// reported.
Plan plan(const std::string& csv, const std::vector<Item>& menu, bool updateExisting) {
    Plan p;
    auto records = parseCsv(csv);
    if (records.empty()) {
        p.warnings.push_back("The file has no dishes.");
        return p;
    }
    // Maps a column name to its index in a record, so the columns may come in any order. emplace
    // keeps the first index when a name appears twice.
    std::map<std::string, std::size_t> columns;
    const CsvRecord& header = records.front();
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        std::string name = lowerAscii(trim(header.fields[i]));
        if (name.empty()) continue;
        if (std::find(kColumns.begin(), kColumns.end(), name) == kColumns.end()) {
            p.warnings.push_back("The column \"" + trim(header.fields[i]) + "\" is not used.");
        } else if (!columns.emplace(name, i).second) {
            p.warnings.push_back("The column \"" + name +
                                 "\" appears twice; the first one is used.");
        }
    }
    // Without these three columns no row can be read, so one error row stands for the whole file.
    // Being an error, it also keeps importMenu from applying the plan.
    if (!header.error.empty() || !columns.contains("name") || !columns.contains("category") ||
        !columns.contains("price")) {
        Row row;
        row.line = header.line;
        row.action = "error";
        row.message = "The first line must name the columns: " + std::string(kHeader) + ".";
        p.rows.push_back(std::move(row));
        return p;
    }

    // emplace keeps the first entry for a key, so the order of the two passes decides which dish a
    // name finds. The pointers lead into menu.
    std::map<std::string, const Item*> byName;
    // A dish on the menu wins over a retired one of the same name.
    for (bool retired : {false, true})
        for (const auto& item : menu)
            if (item.retired == retired) byName.emplace(lowerAscii(item.name), &item);
    std::map<std::string, std::size_t> seen;  // name → first line in the file
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        if (record.error.empty() && isBlank(record)) continue;
        Row row;
        row.line = record.line;
        // columns["name"] cannot add an entry here, because the header check has made sure of the
        // column.
        std::string key = lowerAscii(
            trim(record.fields.size() > columns["name"] ? record.fields[columns["name"]] : ""));
        auto found = byName.find(key);
        // Must be set before readRow, which starts from this dish.
        row.existing = found == byName.end() ? nullptr : found->second;
        readRow(row, record, columns);
        // Extra cells that are empty, as after a trailing comma, are let through. One with text
        // may mean that the row has shifted and its values sit under the wrong columns.
        if (row.action.empty() && record.fields.size() > header.fields.size()) {
            for (std::size_t i = header.fields.size(); i < record.fields.size(); ++i)
                if (!trim(record.fields[i]).empty()) {
                    row.action = "error";
                    row.message = "This row has more columns than the first line.";
                    break;
                }
        }
        if (row.action.empty()) {
            auto [first, fresh] = seen.emplace(key, row.line);
            if (!fresh) {
                row.action = "error";
                row.message = "\"" + row.name + "\" is already on line " +
                              std::to_string(first->second) + " of this file.";
            }
        }
        // Comes before the choice between create and update, so a retired dish is refused even
        // when existing dishes are to be left alone.
        if (row.action.empty() && row.existing && row.existing->retired) {
            row.action = "error";
            row.message = "\"" + row.existing->name +
                          "\" was retired; restore it in the menu catalogue to import it.";
        }
        if (row.action.empty()) {
            if (!row.existing) {
                row.action = "create";
            } else if (!updateExisting) {
                row.action = "unchanged";
                row.message = "Already on the menu; kept as it is.";
            } else {
                // Dishes are matched by lower-case name, so a row that turns dal into Dal finds
                // its dish, differs from it and counts as an update. An equal row is unchanged,
                // and apply skips it.
                row.action = row.item == *row.existing ? "unchanged" : "update";
                if (row.action == "update") {
                    row.changes = dishChanges(*row.existing, row.item);
                    row.warnings = clearingWarnings(row.changes);
                }
            }
        }
        p.rows.push_back(std::move(row));
    }
    return p;
}

// Writes the create and update rows and passes over the others. It does not look for errors
// itself: importMenu refuses a plan with error rows before calling it.
void apply(Db& db, const std::string& outlet, const Plan& p) {
    auto top = db.prepare("SELECT COALESCE(MAX(position), 0) FROM menu_items WHERE outlet_id = ?")
                   .with(outlet);
    top.step();
    // New dishes go to the end in file order: with a highest position of 12, the first gets 13 and
    // the next 14. An outlet without dishes gives 0, so numbering starts at 1.
    std::int64_t position = top.integer(0);
    auto insert = db.prepare(
        "INSERT INTO menu_items (id, outlet_id, position, name, category, description, "
        "price_minor, dietary,"
        " available, tax_rate_bp, hsn_sac) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    auto update = db.prepare(
        "UPDATE menu_items SET name = ?, category = ?, description = ?, price_minor = ?, dietary = "
        "?, available = ?,"
        " tax_rate_bp = ?, hsn_sac = ? WHERE id = ? AND outlet_id = ?");
    for (const auto& row : p.rows) {
        const Item& i = row.item;
        if (row.action == "create") {
            insert.reset();
            // This call fills placeholders 1 to 9; the tax rate is bound apart as 10 because it
            // may be null, and the HSN follows as 11. A column added to the statement shifts these
            // numbers.
            insert.with("itm_" + randomHex(8), outlet, ++position, i.name, i.category,
                        i.description, i.price, i.dietary, i.available);
            if (i.taxBp)
                insert.bind(10, *i.taxBp);
            else
                insert.bindNull(10);
            insert.bind(11, i.hsn).run();
        } else if (row.action == "update") {
            update.reset();
            update.with(i.name, i.category, i.description, i.price, i.dietary, i.available);
            if (i.taxBp)
                update.bind(7, *i.taxBp);
            else
                update.bindNull(7);
            update.bind(8, i.hsn).bind(9, row.existing->id).bind(10, outlet).run();
            // existing still holds the values read before the UPDATE, so the comparison tells
            // which of price and availability this import changed.
            noteMenuOverride(db, row.existing->id, row.existing->price != i.price,
                             row.existing->available != i.available);
        }
    }
}

// Names what the preview showed, so an import is applied only while the
// file would still do exactly that to the menu as it is now.
std::string previewId(const std::string& csv, bool updateExisting, const Plan& p,
                      const json::array& rows) {
    // The dish IDs are added below because rowJson leaves them out: a dish replaced by another
    // with the same values has to give a different preview ID.
    std::string text = csv + (updateExisting ? "\n1\n" : "\n0\n") + json::serialize(rows);
    for (const auto& row : p.rows) text += "\n" + (row.existing ? row.existing->id : "");
    return sha256Hex(text);
}

// A preview and an import take the same path up to the refusals: load the menu, plan, count, hash.
// No plan is kept from the preview; it is made afresh, and its hash is compared with the ID sent
// back. Errors are refused first, then a changed preview, and both before apply writes a row.
ApiResult<json::value> importMenu(Context& c) {
    BodyReader r(c.body);
    // A file of up to 1 MiB read as UTF-8 is at most one character a byte.
    std::string csv = r.text("csv", kMaxImportBytes);
    bool applyIt = r.optionalBool("apply").value_or(false);
    bool updateExisting = r.optionalBool("update_existing").value_or(true);
    std::string previewed = r.optionalText("preview_id", 64).value_or("");
    if (r.error()) return std::unexpected(*r.error());

    auto menu = loadMenu(c.db, c.staff.outletId);
    Plan p = plan(csv, menu, updateExisting);
    std::map<std::string, std::int64_t> counts{
        {"create", 0}, {"update", 0}, {"unchanged", 0}, {"error", 0}};
    std::int64_t warningCount = static_cast<std::int64_t>(p.warnings.size());
    for (const auto& row : p.rows) {
        ++counts[row.action];
        warningCount += static_cast<std::int64_t>(row.warnings.size());
    }
    json::array rows;
    for (const auto& row : p.rows) rows.push_back(rowJson(row));
    std::string id = previewId(csv, updateExisting, p, rows);
    if (applyIt && counts["error"] > 0)
        return refuse(422, "import_has_errors",
                      std::to_string(counts["error"]) +
                          (counts["error"] == 1 ? " row has" : " rows have") +
                          " errors. Fix the file and check it again; nothing was changed.");
    if (applyIt && !previewed.empty() && previewed != id)
        return refuse(409, "preview_changed",
                      "The menu changed after this preview; nothing was imported. Check the new "
                      "preview and import again.");
    if (applyIt) apply(c.db, c.staff.outletId, p);

    json::array warnings;
    for (const auto& w : p.warnings) warnings.push_back(json::string(w));
    return json::object{{"summary", json::object{{"create", counts["create"]},
                                                 {"update", counts["update"]},
                                                 {"unchanged", counts["unchanged"]},
                                                 {"error", counts["error"]},
                                                 {"warning", warningCount}}},
                        {"rows", std::move(rows)},
                        {"warnings", std::move(warnings)},
                        {"preview_id", id},
                        {"applied", applyIt}};
}

}  // namespace

// One POST route serves both preview and import, so it is marked as a command in either case. The
// 64 KiB on top of the file's share of the body leave room for the other fields.
void addMenuCsvRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/menu/export",
                .access = Access::Outlet,
                .roles = kManagers,
                .handler = exportMenu});
    // JSON escapes a byte of the file into at most six (a control character
    // as \u0001), so a file the page accepts always arrives and is judged here.
    routes.add({.method = "POST",
                .path = "/menu/import",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .handler = importMenu,
                .bodyLimit = 6 * kMaxImportBytes + 64 * 1024});
}

}  // namespace edge
