// Ingredients, stock movements, recipes and the shared purchase list.
// Every staff role reads them and may add a supply request; only owners and
// managers change anything else. Every write needs an Idempotency-Key, so a
// retried receipt or movement is answered from the store and never counted
// twice.
#include "stock/stock.hpp"
#include "core/roles.hpp"
#include "stock/routes.hpp"

#include "core/body.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "stock/stock_ledger.hpp"

#include <set>

namespace edge {
namespace {
constexpr std::size_t kMaxRecipeLines = 50;

// Handlers that update a row ask for the version the client last read and answer with this when
// the row has moved on, so a stale screen cannot overwrite a newer change.
ApiError versionConflict(const std::string& what) {
    return {409, "version_conflict",
            "This " + what + " changed on another device. Refresh and review it."};
}

// Control characters of both C0 and C1 ranges; `lineBreaks` lets line
// breaks and tabs through.
bool hasControl(std::string_view text, bool lineBreaks = false) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (lineBreaks && (c == '\n' || c == '\r' || c == '\t')) continue;
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

// A trimmed, non-empty name of at most `max` code points without control characters.
std::string checkedName(BodyReader& r, std::string_view field, std::size_t max,
                        const std::string& label) {
    // The reader gets a looser limit of twice max; the exact one is applied below to the trimmed
    // text, in code points.
    std::string value = trim(r.text(field, max * 2, false));
    // The reader may already carry an error, from this field or one before it. The value is then
    // returned unchecked, and the caller must test r.error() before using it.
    if (r.error()) return value;
    if (value.empty() || codePoints(value) > max || hasControl(value))
        r.invalid(field, label + " is required and must be " + std::to_string(max) +
                             " characters or fewer.");
    return value;
}

// Notes are optional: a missing field becomes an empty string and passes. lineBreaks is handed to
// hasControl, so createRequest refuses line breaks in notes while updateRequest and receiveRequest
// accept them.
std::string checkedNotes(BodyReader& r, std::string_view field, bool lineBreaks,
                         const std::string& label) {
    std::string value = trim(r.optionalText(field, 1000).value_or(""));
    if (!r.error() && (codePoints(value) > 500 || hasControl(value, lineBreaks)))
        r.invalid(field, label + " must be 500 characters or fewer.");
    return value;
}

// Filled by position in both findIngredient and listIngredients, so the member order here and the
// column order of those two queries must change together.
struct Ingredient {
    std::string id, name, baseUnit;
    std::int64_t threshold = 0, version = 0;
    bool active = false;
};

// The outlet is part of the condition, so an id from another outlet looks the same as an unknown
// one. Archived ingredients are returned too; callers that need an active one test the flag
// themselves.
std::optional<Ingredient> findIngredient(Db& db, const std::string& outletId,
                                         const std::string& id) {
    auto s = db.prepare(
                   "SELECT id, name, base_unit, reorder_threshold_micros, version, active FROM "
                   "ingredients"
                   " WHERE outlet_id = ? AND id = ?")
                 .with(outletId, id);
    if (!s.step()) return std::nullopt;
    return Ingredient{s.text(0),    s.text(1),    s.text(2),
                      s.integer(3), s.integer(4), s.integer(5) != 0};
}

// Kept as a fraction, so ratios that are not whole stay exact until toBaseMicros rounds. If three
// packs hold 1,000 g, the ratio is 1000/3, and one pack (1,000,000 micros) becomes 333,333,333
// base micros. The default of 1/1 is what the base unit itself uses.
struct Conversion {
    std::int64_t numerator = 1, denominator = 1;
};

// The base unit converts one to one; a purchase unit by its own ratio.
std::optional<Conversion> unitConversion(Db& db, const Ingredient& ingredient,
                                         const std::string& unit) {
    if (unit == ingredient.baseUnit) return Conversion{};
    auto s = db.prepare(
                   "SELECT numerator, denominator FROM ingredient_units WHERE ingredient_id = ? "
                   "AND unit = ?")
                 .with(ingredient.id, unit);
    if (!s.step()) return std::nullopt;
    return Conversion{s.integer(0), s.integer(1)};
}

// Quantities are summed from the ledger on each call, so a handler must build its answer after
// appending a movement, not before. available_micros stops at zero, while on_hand_micros and
// reserved_micros are given as they add up.
json::value ingredientJson(Db& db, const Ingredient& i) {
    StockSums sums = stockSums(db, i.id);
    json::array conversions;
    auto units = db.prepare(
                       "SELECT unit, numerator, denominator FROM ingredient_units WHERE "
                       "ingredient_id = ? ORDER BY position")
                     .with(i.id);
    while (units.step())
        conversions.push_back(json::object{{"unit", units.text(0)},
                                           {"numerator", units.integer(1)},
                                           {"denominator", units.integer(2)}});
    return json::object{
        {"id", i.id},
        {"name", i.name},
        {"base_unit", i.baseUnit},
        {"reorder_threshold_micros", i.threshold},
        {"on_hand_micros", sums.onHand},
        {"reserved_micros", sums.reserved},
        {"available_micros", std::max<std::int64_t>(0, sums.usable())},
        {"active", i.active},
        {"version", i.version},
        {"conversions", std::move(conversions)},
    };
}

ApiResult<json::value> listIngredients(Context& c) {
    auto s = c.db.prepare(
                     "SELECT id, name, base_unit, reorder_threshold_micros, version, active FROM "
                     "ingredients"
                     " WHERE outlet_id = ? ORDER BY position, id")
                 .with(c.staff.outletId);
    json::array list;
    while (s.step())
        list.push_back(ingredientJson(c.db, {s.text(0), s.text(1), s.text(2), s.integer(3),
                                             s.integer(4), s.integer(5) != 0}));
    return json::object{{"ingredients", std::move(list)}};
}

// Checks the top-level fields first, then writes the ingredient before its purchase units, because
// ingredient_units refers to its id. A purchase unit refused in the loop therefore leaves the
// earlier inserts in place until the request's transaction is rolled back; the error return alone
// does not undo them.
ApiResult<json::value> createIngredient(Context& c) {
    BodyReader r(c.body);
    std::string name = checkedName(r, "name", 100, "Ingredient name");
    std::string baseUnit = r.oneOf("base_unit", {"g", "ml", "each"});
    std::int64_t threshold = r.integer("reorder_threshold_micros", 0, kMaxMicros);
    const json::array* conversions = r.array("conversions", 8, false);
    if (r.error()) return std::unexpected(*r.error());

    std::string now = nowIso();
    std::string id = "ing_" + randomHex(10);
    auto position =
        c.db.prepare("SELECT COALESCE(MAX(position), 0) + 1 FROM ingredients WHERE outlet_id = ?")
            .with(c.staff.outletId);
    position.step();
    c.db.prepare(
            "INSERT INTO ingredients (id, outlet_id, name, base_unit, reorder_threshold_micros, "
            "position, created_at,"
            " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .with(id, c.staff.outletId, name, baseUnit, threshold, position.integer(0), now, now)
        .run();
    // Starts with the base unit, so a purchase unit of the same name counts as a duplicate.
    // unitConversion would otherwise answer 1/1 for it and not reach its stored ratio.
    std::set<std::string> units{baseUnit};
    for (std::size_t n = 0; conversions && n < conversions->size(); ++n) {
        std::string at = "conversions[" + std::to_string(n) + "]";
        const json::value& entry = (*conversions)[n];
        if (!entry.is_object())
            return fieldError(at, "Each purchase unit needs a unit, numerator and denominator.");
        BodyReader cr(entry.as_object());
        std::string unit = checkedName(cr, "unit", 40, "Conversion unit");
        std::int64_t numerator = cr.integer("numerator", 1, kMaxMicros);
        std::int64_t denominator = cr.integer("denominator", 1, kMaxMicros);
        // The nested reader knows only its own field names; the prefix turns an error on numerator
        // in the second entry into conversions[1].numerator.
        if (cr.error()) return fieldError(at + "." + cr.error()->field, cr.error()->message);
        if (!units.insert(unit).second)
            return fieldError(
                at + ".unit",
                "Each purchase unit must differ from the base unit and from the others.");
        c.db.prepare(
                "INSERT INTO ingredient_units (ingredient_id, unit, numerator, denominator, "
                "position) VALUES (?, ?, ?, ?, ?)")
            .with(id, unit, numerator, denominator, static_cast<std::int64_t>(n))
            .run();
    }
    return json::object{
        {"ingredient", ingredientJson(c.db, *findIngredient(c.db, c.staff.outletId, id))}};
}

// Has two modes, chosen by whether the body contains active. With it, only the archive flag
// changes and a name or threshold sent along is ignored; without it, name and threshold are both
// replaced. The base unit cannot be changed here, since existing movements and recipe lines are
// counted in it.
ApiResult<json::value> updateIngredient(Context& c) {
    BodyReader r(c.body);
    std::int64_t version = r.integer("version", 1, kMaxMicros);
    bool toggle = r.has("active");
    std::optional<bool> active = toggle ? r.optionalBool("active") : std::nullopt;
    std::string name;
    std::int64_t threshold = 0;
    if (!toggle) {
        name = checkedName(r, "name", 100, "Ingredient name");
        threshold = r.integer("reorder_threshold_micros", 0, kMaxMicros);
    }
    if (r.error()) return std::unexpected(*r.error());
    if (toggle && !active) return fieldError("active", "The field active must be true or false.");

    auto ingredient = findIngredient(c.db, c.staff.outletId, c.params.at("id"));
    if (!ingredient)
        return refuse(404, "not_found", "This ingredient does not exist at this outlet.");
    // Two devices may both have read version 4. The first write raises it to 5, so the second,
    // still sending 4, gets the conflict. Both update statements below must keep adding one for
    // this to work.
    if (ingredient->version != version) return std::unexpected(versionConflict("ingredient"));
    if (toggle)
        c.db.prepare(
                "UPDATE ingredients SET active = ?, version = version + 1, updated_at = ? WHERE id "
                "= ?")
            .with(*active, nowIso(), ingredient->id)
            .run();
    else
        c.db.prepare(
                "UPDATE ingredients SET name = ?, reorder_threshold_micros = ?, version = version "
                "+ 1, updated_at = ?"
                " WHERE id = ?")
            .with(name, threshold, nowIso(), ingredient->id)
            .run();
    return json::object{{"ingredient", ingredientJson(c.db, *findIngredient(c.db, c.staff.outletId,
                                                                            ingredient->id))}};
}

// Records a manual change of the stock on hand. The checks go from the request's own shape to the
// ingredient's state to the ledger sums, and a single movement is appended only when they pass.
// Order reservations are left alone: reservedDelta stays zero.
ApiResult<json::value> recordMovement(Context& c) {
    BodyReader r(c.body);
    std::string kind = r.oneOf("kind", {"adjustment", "opening", "waste"});
    std::int64_t quantity = r.integer("quantity_base_micros", -kMaxMicros, kMaxMicros);
    std::string reason = trim(r.text("reason", 1000));
    if (r.error()) return std::unexpected(*r.error());
    // The reader's range lets negatives through because a correction may go either way; opening
    // and waste are sent as positive amounts, and the kind decides their sign.
    if (quantity == 0 || (kind != "adjustment" && quantity < 0))
        return fieldError("quantity_base_micros", kind == "adjustment"
                                                      ? "A correction cannot be zero."
                                                      : "The quantity must be greater than zero.");
    // The lower bound counts UTF-16 units and the upper one code points, so an emoji outside the
    // basic plane counts as two towards the minimum but one towards the maximum.
    if (utf16Units(reason) < 3 || codePoints(reason) > 500 || hasControl(reason))
        return fieldError("reason", "Add a clear audit reason of 3 to 500 characters.");

    auto ingredient = findIngredient(c.db, c.staff.outletId, c.params.at("id"));
    if (!ingredient)
        return refuse(404, "not_found", "This ingredient does not exist at this outlet.");
    if (!ingredient->active)
        return refuse(409, "ingredient_archived",
                      "Restore this ingredient before recording stock.");
    if (kind == "opening" && hasMovements(c.db, ingredient->id))
        return refuse(409, "opening_not_first",
                      "Opening stock can only be the first movement of an ingredient. Record a "
                      "correction instead.");
    std::int64_t delta = kind == "waste" ? -quantity : quantity;
    StockSums sums = stockSums(c.db, ingredient->id);
    // Removal is measured against usable stock, not stock on hand. With 10 on hand and 4 reserved,
    // removing 7 gives 6 - 7 = -1 and is refused. The test on delta comes first so that adding
    // stock still works when usable is already below zero.
    if (delta < 0 && sums.usable() + delta < 0)
        return refuse(
            409, "insufficient_stock",
            "Only " + quantityText(std::max<std::int64_t>(0, sums.usable()), ingredient->baseUnit) +
                " of " + ingredient->name +
                " is usable; stock held for open orders cannot be removed.");
    // Written as a subtraction so the comparison itself cannot overflow, as delta is between 1 and
    // kMaxMicros here. It keeps the sum within the range clients can read exactly.
    if (delta > 0 && sums.onHand > kMaxMicros - delta)
        return fieldError("quantity_base_micros",
                          "This would take stock beyond what can be recorded exactly.");

    Movement m;
    m.outletId = c.staff.outletId;
    m.ingredientId = ingredient->id;
    m.kind = kind;
    m.onHandDelta = delta;
    m.reason = reason;
    m.key = c.idempotencyKey;
    m.by = c.staff.userId;
    appendMovement(c.db, m);
    // The ingredient row read earlier still serves, because a movement touches only the ledger;
    // ingredientJson sums that again and so includes the new row.
    return json::object{{"ingredient", ingredientJson(c.db, *ingredient)}};
}

// ---- recipes ----

std::optional<json::object> recipeJson(Db& db, const std::string& menuItemId) {
    // The highest version is the active one. MAX without GROUP BY yields one row even when nothing
    // matches, so a dish without a recipe shows as a null value, not as a missing row.
    auto active =
        db.prepare("SELECT MAX(version) FROM recipes WHERE menu_item_id = ?").with(menuItemId);
    if (!active.step() || active.isNull(0)) return std::nullopt;
    std::int64_t version = active.integer(0);
    auto s = db.prepare(
                   "SELECT l.ingredient_id, i.name, l.quantity_base_micros FROM recipe_lines l"
                   " JOIN ingredients i ON i.id = l.ingredient_id WHERE l.menu_item_id = ? AND "
                   "l.version = ?"
                   " ORDER BY l.position")
                 .with(menuItemId, version);
    json::array lines;
    while (s.step())
        lines.push_back(json::object{{"ingredient_id", s.text(0)},
                                     {"ingredient_name", s.text(1)},
                                     {"quantity_base_micros", s.integer(2)}});
    return json::object{
        {"menu_item_id", menuItemId}, {"version", version}, {"lines", std::move(lines)}};
}

ApiResult<json::value> listRecipes(Context& c) {
    // recipes holds one row per saved version, so DISTINCT is needed to list each dish once;
    // recipeJson then picks the newest version.
    auto s = c.db.prepare(
                     "SELECT DISTINCT menu_item_id FROM recipes WHERE outlet_id = ? ORDER BY "
                     "menu_item_id")
                 .with(c.staff.outletId);
    json::array recipes;
    while (s.step())
        if (auto recipe = recipeJson(c.db, s.text(0))) recipes.push_back(std::move(*recipe));
    return json::object{{"recipes", std::move(recipes)}};
}

// recipeJson searches by dish id alone, so handlers that take the id from the path call this first
// to keep to their own outlet.
bool dishAtOutlet(Db& db, const std::string& outletId, const std::string& id) {
    return db.prepare("SELECT 1 FROM menu_items WHERE outlet_id = ? AND id = ?")
        .with(outletId, id)
        .step();
}

ApiResult<json::value> getRecipe(Context& c) {
    const std::string& dish = c.params.at("menuItemId");
    auto recipe =
        dishAtOutlet(c.db, c.staff.outletId, dish) ? recipeJson(c.db, dish) : std::nullopt;
    if (!recipe) return refuse(404, "not_found", "This dish has no recipe.");
    return json::object{{"recipe", std::move(*recipe)}};
}

// Saving does not edit a stored recipe: it adds the next version, and orders placed earlier keep
// pointing at the version they were reserved with. The lines are all checked before the first
// insert, so a refusal here writes nothing.
ApiResult<json::value> saveRecipe(Context& c) {
    const std::string& dish = c.params.at("menuItemId");
    BodyReader r(c.body);
    const json::array* lines = r.array("lines", kMaxRecipeLines);
    if (r.error()) return std::unexpected(*r.error());
    if (lines->empty()) return fieldError("lines", "Add at least one ingredient to the recipe.");
    if (!dishAtOutlet(c.db, c.staff.outletId, dish))
        return refuse(404, "not_found", "This dish is not on this outlet's menu.");

    struct Line {
        std::string ingredientId;
        std::int64_t micros;
    };
    std::vector<Line> checked;
    std::set<std::string> seen;
    for (std::size_t n = 0; n < lines->size(); ++n) {
        std::string at = "lines[" + std::to_string(n) + "]";
        if (!(*lines)[n].is_object())
            return fieldError(at, "Each recipe line needs an ingredient and a quantity.");
        BodyReader lr((*lines)[n].as_object());
        std::string id = trim(lr.text("ingredient_id", 160));
        std::int64_t micros = lr.integer("quantity_base_micros", 1, kMaxMicros);
        if (lr.error()) return fieldError(at + "." + lr.error()->field, lr.error()->message);
        // Ids are compared after trimming. The primary key of recipe_lines also allows an
        // ingredient only once per version, but checking here gives an error that names the line.
        if (!seen.insert(id).second)
            return fieldError(at + ".ingredient_id",
                              "Each ingredient can appear only once in a recipe.");
        auto ingredient = findIngredient(c.db, c.staff.outletId, id);
        if (!ingredient || !ingredient->active)
            return fieldError(at + ".ingredient_id", "Choose an active ingredient of this outlet.");
        checked.push_back({id, micros});
    }
    auto last = c.db.prepare("SELECT COALESCE(MAX(version), 0) FROM recipes WHERE menu_item_id = ?")
                    .with(dish);
    last.step();
    std::int64_t version = last.integer(0) + 1;
    c.db.prepare(
            "INSERT INTO recipes (menu_item_id, outlet_id, version, created_by, created_at) VALUES "
            "(?, ?, ?, ?, ?)")
        .with(dish, c.staff.outletId, version, c.staff.userId, nowIso())
        .run();
    auto insert = c.db.prepare(
        "INSERT INTO recipe_lines (menu_item_id, version, position, ingredient_id, "
        "quantity_base_micros) VALUES (?, ?, ?, ?, ?)");
    for (std::size_t n = 0; n < checked.size(); ++n) {
        // One prepared statement serves all lines; SQLite requires a reset before a statement that
        // has run can take new values.
        insert.reset();
        insert
            .with(dish, version, static_cast<std::int64_t>(n), checked[n].ingredientId,
                  checked[n].micros)
            .run();
    }
    return json::object{{"recipe", *recipeJson(c.db, dish)}};
}

// ---- purchase requests ----

struct Request {
    std::string id, ingredientId, unit, status;
    // numerator and denominator are the request's own copy of the unit's ratio, and requestedBase
    // is the goal in base micros that receipts are added up against.
    std::int64_t quantity = 0, numerator = 1, denominator = 1, requestedBase = 0, version = 0;
};

std::optional<Request> findRequest(Db& db, const std::string& outletId, const std::string& id) {
    auto s = db.prepare(
                   "SELECT id, ingredient_id, unit, status, quantity_micros, numerator, "
                   "denominator, requested_base_micros,"
                   " version FROM purchase_requests WHERE outlet_id = ? AND id = ?")
                 .with(outletId, id);
    if (!s.step()) return std::nullopt;
    return Request{s.text(0),    s.text(1),    s.text(2),    s.text(3),   s.integer(4),
                   s.integer(5), s.integer(6), s.integer(7), s.integer(8)};
}

// Progress on a request is not stored; it is the sum of its receipt movements, or zero before the
// first. receiveRequest uses it to pick the status, and requestJson to show what has arrived.
std::int64_t receivedBase(Db& db, const std::string& requestId) {
    auto s = db.prepare(
                   "SELECT COALESCE(SUM(on_hand_delta), 0) FROM stock_movements WHERE request_id = "
                   "? AND kind = 'receipt'")
                 .with(requestId);
    s.step();
    return s.integer(0);
}

// requestJson reads these columns by number, 0 to 11, so a new one belongs at the end. Callers
// append their own condition and must start it with a space.
constexpr const char* kRequestColumns =
    "SELECT r.id, r.ingredient_id, i.name, r.quantity_micros, r.unit, r.requested_base_micros, "
    "r.status, r.notes,"
    " r.requested_by, r.created_at, r.updated_at, r.version FROM purchase_requests r"
    " JOIN ingredients i ON i.id = r.ingredient_id";

// Reads the row the statement currently stands on and does not step it, so the caller must have
// stepped successfully. The received amount comes from a second query for each row.
json::object requestJson(Db& db, Stmt& s) {
    return json::object{
        {"id", s.text(0)},
        {"ingredient_id", s.text(1)},
        {"ingredient_name", s.text(2)},
        {"quantity_micros", s.integer(3)},
        {"unit", s.text(4)},
        {"requested_base_micros", s.integer(5)},
        {"received_base_micros", receivedBase(db, s.text(0))},
        {"status", s.text(6)},
        {"notes", s.text(7)},
        {"requested_by", s.text(8)},
        {"created_at", s.text(9)},
        {"updated_at", s.text(10)},
        {"version", s.integer(11)},
    };
}

// The result of step is not tested: callers pass the id of a row they have just inserted or found
// in the same request.
json::object requestJson(Db& db, const std::string& id) {
    auto s = db.prepare(std::string(kRequestColumns) + " WHERE r.id = ?").with(id);
    s.step();
    return requestJson(db, s);
}

ApiResult<json::value> listRequests(Context& c) {
    auto s = c.db.prepare(std::string(kRequestColumns) +
                          " WHERE r.outlet_id = ? ORDER BY r.created_at DESC, r.id")
                 .with(c.staff.outletId);
    json::array list;
    while (s.step()) list.push_back(requestJson(c.db, s));
    return json::object{{"purchase_requests", std::move(list)}};
}

// The quantity in `unit` and its base equivalent, checked against the ingredient.
ApiResult<std::pair<Conversion, std::int64_t>> requestedBase(Db& db, const Ingredient& ingredient,
                                                             const std::string& unit,
                                                             std::int64_t quantity) {
    auto conversion = unitConversion(db, ingredient, unit);
    if (!conversion)
        return fieldError(
            "unit", "Choose the base unit or one of " + ingredient.name + "'s purchase units.");
    auto base = toBaseMicros(quantity, conversion->numerator, conversion->denominator);
    // A tiny quantity can round away: one micro of a unit with ratio 1/3 gives (2 + 3) / 6 = 0.
    // That would be a request for nothing, so at least one base micro is required.
    if (!base || *base < 1)
        return fieldError("quantity_micros",
                          "This quantity cannot be recorded exactly in the base unit.");
    return std::pair{*conversion, *base};
}

ApiResult<json::value> createRequest(Context& c) {
    BodyReader r(c.body);
    std::string notes = checkedNotes(r, "notes", false, "Notes");
    std::string ingredientId = trim(r.text("ingredient_id", 160));
    std::int64_t quantity = r.integer("quantity_micros", 1, kMaxMicros);
    std::string unit = checkedName(r, "unit", 31, "Purchase unit");
    if (r.error()) return std::unexpected(*r.error());

    auto ingredient = findIngredient(c.db, c.staff.outletId, ingredientId);
    if (!ingredient || !ingredient->active)
        return fieldError("ingredient_id", "Choose an active ingredient of this outlet.");
    auto base = requestedBase(c.db, *ingredient, unit, quantity);
    if (!base) return std::unexpected(base.error());
    // The requester's name is copied in as text, so a later change of the user's name does not
    // alter old requests. If no user matches, it is stored empty.
    auto who = c.db.prepare("SELECT name FROM users WHERE id = ?").with(c.staff.userId);
    std::string name = who.step() ? who.text(0) : std::string();
    std::string id = "pr_" + randomHex(10);
    std::string now = nowIso();
    c.db.prepare(
            "INSERT INTO purchase_requests (id, outlet_id, ingredient_id, quantity_micros, unit, "
            "numerator, denominator,"
            " requested_base_micros, status, notes, requested_by, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'requested', ?, ?, ?, ?)")
        .with(id, c.staff.outletId, ingredient->id, quantity, unit, base->first.numerator,
              base->first.denominator, base->second, notes, name, now, now)
        .run();
    return json::object{{"purchase_request", requestJson(c.db, id)}};
}

// Has two modes: a body with status only moves the request on, and one without it replaces
// quantity, unit and notes together. Both expect the current version and raise it by one.
ApiResult<json::value> updateRequest(Context& c) {
    BodyReader r(c.body);
    std::int64_t version = r.integer("version", 1, kMaxMicros);
    bool stateChange = r.has("status");
    std::string status, unit, notes;
    std::int64_t quantity = 0;
    if (stateChange) {
        // A client can ask for only these two states. partially_received and received are set by
        // receiveRequest, from what the ledger shows.
        status = r.oneOf("status", {"purchased", "archived"});
    } else {
        quantity = r.integer("quantity_micros", 1, kMaxMicros);
        unit = checkedName(r, "unit", 31, "Purchase unit");
        notes = checkedNotes(r, "notes", true, "Notes");
    }
    if (r.error()) return std::unexpected(*r.error());

    auto request = findRequest(c.db, c.staff.outletId, c.params.at("id"));
    if (!request)
        return refuse(404, "not_found", "This supply request does not exist at this outlet.");
    if (request->version != version) return std::unexpected(versionConflict("supply request"));
    std::string now = nowIso();
    if (stateChange) {
        // purchased is reachable only from requested, while archived is reachable from any state
        // but itself. So a received request can be archived but not marked purchased again.
        bool allowed =
            status == "purchased" ? request->status == "requested" : request->status != "archived";
        if (!allowed)
            return refuse(422, "invalid_transition",
                          "A " + request->status + " request cannot be marked " + status + ".");
        c.db.prepare(
                "UPDATE purchase_requests SET status = ?, version = version + 1, updated_at = ? "
                "WHERE id = ?")
            .with(status, now, request->id)
            .run();
    } else {
        // Editing ends with the first receipt. Otherwise the goal or the ratio could change after
        // part of the delivery was already converted and counted.
        if (request->status != "requested" && request->status != "purchased")
            return refuse(422, "invalid_transition",
                          "Only a requested or purchased request can be edited.");
        auto ingredient = findIngredient(c.db, c.staff.outletId, request->ingredientId);
        auto base = requestedBase(c.db, *ingredient, unit, quantity);
        if (!base) return std::unexpected(base.error());
        // The ratio is written again together with quantity and unit, so the three keep matching
        // requested_base_micros. The status is left out, so editing a purchased request leaves it
        // purchased.
        c.db.prepare(
                "UPDATE purchase_requests SET quantity_micros = ?, unit = ?, numerator = ?, "
                "denominator = ?,"
                " requested_base_micros = ?, notes = ?, version = version + 1, updated_at = ? "
                "WHERE id = ?")
            .with(quantity, unit, base->first.numerator, base->first.denominator, base->second,
                  notes, now, request->id)
            .run();
    }
    return json::object{{"purchase_request", requestJson(c.db, request->id)}};
}

// Books a delivery, whole or in part, as one receipt movement and then derives the new status from
// the ledger. It takes no version from the client but raises the stored one, so an edit prepared
// before the delivery is refused as stale.
ApiResult<json::value> receiveRequest(Context& c) {
    BodyReader r(c.body);
    std::int64_t quantity = r.integer("quantity_micros", 1, kMaxMicros);
    std::string notes = checkedNotes(r, "notes", true, "Receipt note");
    if (r.error()) return std::unexpected(*r.error());

    auto request = findRequest(c.db, c.staff.outletId, c.params.at("id"));
    if (!request)
        return refuse(404, "not_found", "This supply request does not exist at this outlet.");
    if (request->status != "purchased" && request->status != "partially_received")
        return refuse(422, "invalid_transition",
                      "Mark the request purchased before receiving stock against it.");
    // The request keeps the ratio it was made with, so a receipt converts
    // exactly as the request did.
    auto base = toBaseMicros(quantity, request->numerator, request->denominator);
    StockSums sums = stockSums(c.db, request->ingredientId);
    // The empty result is tested first, because the later parts dereference base. The last part
    // applies the same upper limit as recordMovement to the stock on hand after the receipt.
    if (!base || *base < 1 || sums.onHand > kMaxMicros - *base)
        return fieldError("quantity_micros",
                          "This quantity cannot be recorded exactly in the base unit.");

    Movement m;
    m.outletId = c.staff.outletId;
    m.ingredientId = request->ingredientId;
    m.kind = "receipt";
    m.onHandDelta = *base;
    m.requestId = request->id;
    m.reason = notes.empty() ? "Supply request received" : notes;
    m.key = c.idempotencyKey;
    m.by = c.staff.userId;
    appendMovement(c.db, m);
    // Must run after appendMovement, so that the sum includes this receipt. For a goal of 10,000
    // base micros, a first receipt of 4,000 gives partially_received and a second of 6,000 reaches
    // 10,000 and gives received; going over the goal also counts as received.
    std::string status = receivedBase(c.db, request->id) >= request->requestedBase
                             ? "received"
                             : "partially_received";
    c.db.prepare(
            "UPDATE purchase_requests SET status = ?, version = version + 1, updated_at = ? WHERE "
            "id = ?")
        .with(status, nowIso(), request->id)
        .run();
    return json::object{{"purchase_request", requestJson(c.db, request->id)}};
}

}  // namespace

// The names in braces are the keys the handlers look up in c.params, so renaming one means
// changing both places. A new write route needs command and needsKey like the others, since
// recordMovement and receiveRequest store the request's key with the movement they append.
void addInventoryRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/inventory/ingredients",
                .access = Access::Outlet,
                .roles = kAllRoles,
                .handler = listIngredients});
    routes.add({.method = "POST",
                .path = "/inventory/ingredients",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .needsKey = true,
                .handler = createIngredient});
    routes.add({.method = "PATCH",
                .path = "/inventory/ingredients/{id}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .needsKey = true,
                .handler = updateIngredient});
    routes.add({.method = "POST",
                .path = "/inventory/ingredients/{id}/adjustments",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .needsKey = true,
                .handler = recordMovement});
    routes.add({.method = "GET",
                .path = "/inventory/recipes",
                .access = Access::Outlet,
                .roles = kAllRoles,
                .handler = listRecipes});
    routes.add({.method = "GET",
                .path = "/inventory/recipes/{menuItemId}",
                .access = Access::Outlet,
                .roles = kAllRoles,
                .handler = getRecipe});
    routes.add({.method = "POST",
                .path = "/inventory/recipes/{menuItemId}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .needsKey = true,
                .handler = saveRecipe});
    routes.add({.method = "GET",
                .path = "/supplies/purchase-requests",
                .access = Access::Outlet,
                .roles = kAllRoles,
                .handler = listRequests});
    routes.add({.method = "POST",
                .path = "/supplies/purchase-requests",
                .access = Access::Outlet,
                .roles = kAllRoles,
                .command = true,
                .needsKey = true,
                .handler = createRequest});
    routes.add({.method = "PATCH",
                .path = "/supplies/purchase-requests/{id}",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .needsKey = true,
                .handler = updateRequest});
    routes.add({.method = "POST",
                .path = "/supplies/purchase-requests/{id}/receipts",
                .access = Access::Outlet,
                .roles = kManagers,
                .command = true,
                .needsKey = true,
                .handler = receiveRequest});
}

}  // namespace edge
