// The demo outlets' ingredients, opening stock and recipes. Stock is ample
// for everyday dishes (tests and benchmarks place hundreds of orders), while
// Rasmalai starts low and Gajar Halwa sells out after five servings, so the
// counter shows both notices on a fresh demo.
#include "stock/stock.hpp"

#include "core/clock.hpp"
#include "stock/stock_ledger.hpp"

#include <array>

namespace edge {
namespace {

// Quantities are stored in millionths of a base unit, so a figure in the tables below is
// multiplied by this before it is written: 30 g of onion becomes 30'000'000.
constexpr std::int64_t kMicro = 1'000'000;

// One purchase unit equals numerator / denominator base units: a kg is 1000 / 1 g, and a case of
// soda is 12 / 1 bottles.
struct SeedIngredient {
    const char* key;
    const char* name;
    const char* baseUnit;
    std::int64_t opening;      // base units
    std::int64_t threshold;    // base units
    const char* purchaseUnit;  // "" for none
    std::int64_t numerator, denominator;
};

// Two openings are deliberate limits. Rasmalai opens at 24 against a threshold of 30, enough for
// 12 servings of 2, and carrot opens at 1'000 g, which at 200 g a serving lasts exactly 5. Raising
// either changes what a fresh demo shows.
constexpr std::array<SeedIngredient, 14> kIngredients{{
    {"paneer", "Paneer", "g", 200'000, 5'000, "kg", 1000, 1},
    {"chicken", "Chicken", "g", 200'000, 8'000, "kg", 1000, 1},
    {"basmati", "Basmati rice", "g", 100'000, 10'000, "kg", 1000, 1},
    {"butter", "Butter", "g", 50'000, 2'000, "kg", 1000, 1},
    {"cream", "Fresh cream", "ml", 50'000, 2'000, "litre", 1000, 1},
    {"onion", "Onion", "g", 100'000, 10'000, "kg", 1000, 1},
    {"tomato", "Tomato", "g", 100'000, 10'000, "kg", 1000, 1},
    {"flour", "Wheat flour", "g", 200'000, 10'000, "kg", 1000, 1},
    {"milk", "Milk", "ml", 100'000, 10'000, "litre", 1000, 1},
    {"carrot", "Carrot", "g", 1'000, 1'000, "kg", 1000, 1},
    {"rasmalai", "Rasmalai discs", "each", 24, 30, "case", 12, 1},
    {"soda", "Soda bottle", "each", 600, 48, "case", 12, 1},
    {"lime", "Lime", "each", 500, 40, "", 1, 1},
    {"gas", "Gas cylinder", "each", 3, 2, "", 1, 1},
}};

struct SeedLine {
    const char* ingredient;
    std::int64_t perServing;  // base units
};

// A dish with fewer than four ingredients leaves the remaining lines zeroed, so their ingredient
// pointer is null; the seeding loop takes the first null as the end. A fifth ingredient needs a
// larger array.
struct SeedRecipe {
    int dish;  // position on the demo menu
    std::array<SeedLine, 4> lines;
};

// Each ingredient here must repeat a key from kIngredients exactly, because both tables build the
// row id from it separately and nothing compares them at compile time.
constexpr std::array<SeedRecipe, 13> kRecipes{{
    {1, {{{"paneer", 150}, {"onion", 30}}}},
    {3, {{{"chicken", 200}, {"flour", 20}}}},
    {8, {{{"chicken", 200}, {"butter", 30}, {"cream", 40}, {"tomato", 100}}}},
    {9, {{{"paneer", 150}, {"butter", 25}, {"cream", 40}, {"tomato", 100}}}},
    {10, {{{"butter", 20}, {"cream", 30}}}},
    {13, {{{"paneer", 120}, {"onion", 40}}}},
    {18, {{{"flour", 90}, {"butter", 10}}}},
    {19, {{{"flour", 90}, {"butter", 10}}}},
    {23, {{{"basmati", 180}, {"chicken", 180}, {"onion", 60}}}},
    {33, {{{"rasmalai", 2}, {"milk", 100}}}},
    {34, {{{"carrot", 200}, {"milk", 150}}}},
    {36, {{{"milk", 120}}}},
    {40, {{{"soda", 1}, {"lime", 1}}}},
}};

}  // namespace

// Seeds the outlets of the demo tenant that have no ingredients yet, so calling it again adds
// nothing to an outlet already filled. One transaction spans all outlets and is committed after
// the last.
void seedStock(Db& db) {
    Transaction tx(db);
    std::string now = nowIso();
    // SQL's substr counts from 1, so this takes characters 5 to 7 of the id: "out_abc" gives
    // "abc", the part shared by the outlet's ingredient and dish ids.
    auto outlets = db.prepare(
        "SELECT id, substr(id, 5, 3) FROM outlets WHERE tenant_id = 'tnt_demo' ORDER BY position");
    std::vector<std::pair<std::string, std::string>> list;
    while (outlets.step()) list.emplace_back(outlets.text(0), outlets.text(1));
    for (const auto& [outletId, prefix] : list) {
        // A single ingredient row is enough to skip the whole outlet, recipes included, so a later
        // run leaves its stock alone.
        if (db.prepare("SELECT 1 FROM ingredients WHERE outlet_id = ?").with(outletId).step())
            continue;
        int position = 0;
        for (const auto& i : kIngredients) {
            std::string id = "ing_" + prefix + "_" + i.key;
            db.prepare(
                  "INSERT INTO ingredients (id, outlet_id, name, base_unit, "
                  "reorder_threshold_micros, position, created_at,"
                  " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                .with(id, outletId, i.name, i.baseUnit, i.threshold * kMicro, ++position, now, now)
                .run();
            // An empty purchase unit starts with the terminating zero, so lime and gas get no
            // conversion row.
            if (*i.purchaseUnit)
                db.prepare(
                      "INSERT INTO ingredient_units (ingredient_id, unit, numerator, denominator, "
                      "position) VALUES (?, ?, ?, ?, 0)")
                    .with(id, i.purchaseUnit, i.numerator, i.denominator)
                    .run();
            // The opening quantity enters as a stock movement, not as a column of the insert
            // above. It follows that insert because it refers to the new ingredient's id.
            appendMovement(db, {outletId, id, "opening", i.opening * kMicro, 0, "", "", "",
                                "Opening stock", "seed", "system"});
        }
        for (const auto& r : kRecipes) {
            std::string dish = "itm_" + prefix + "_" + std::to_string(r.dish);
            db.prepare(
                  "INSERT INTO recipes (menu_item_id, outlet_id, version, created_by, created_at) "
                  "VALUES (?, ?, 1, 'system', ?)")
                .with(dish, outletId, now)
                .run();
            int n = 0;
            for (const auto& line : r.lines) {
                if (!line.ingredient) break;
                db.prepare(
                      "INSERT INTO recipe_lines (menu_item_id, version, position, ingredient_id, "
                      "quantity_base_micros)"
                      " VALUES (?, 1, ?, ?, ?)")
                    .with(dish, n++, "ing_" + prefix + "_" + line.ingredient,
                          line.perServing * kMicro)
                    .run();
            }
        }
    }
    tx.commit();
}

}  // namespace edge
