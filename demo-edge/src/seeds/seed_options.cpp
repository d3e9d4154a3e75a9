// Demo option groups, and a larger generated menu for benchmarks.
#include "seeds/seed.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace edge {
namespace {

struct ChoiceSeed {
    const char* name;
    std::int64_t delta;
    int dish;  // combo slot: the dish number it is; 0 = none
};

// Holds vectors, which is why kGroups is const and not constexpr. A min of 0 makes the group
// optional, and seedChannelOptionDefaults passes over it.
struct GroupSeed {
    const char* name;
    const char* kind;
    int min, max;
    std::vector<ChoiceSeed> choices;
    std::vector<std::string> dishes;  // dish numbers of the demo menu, or "thali"
};

// A group's place, counted from 1, is part of its id, so Meal drink is ogr_ind_3 at Indiranagar. A
// required group must list a choice without surcharge first, because that one becomes the channel
// default.
const std::array<GroupSeed, 3> kGroups{{
    // The curries; Butter Chicken keeps a plain single portion.
    {"Portion",
     "size",
     1,
     1,
     {{"Half", 0, 0}, {"Full", 12000, 0}},
     {"9", "10", "11", "12", "13", "14", "15", "17"}},
    {"Extras",
     "addon",
     0,
     3,
     {{"Extra butter", 3000, 0}, {"Extra cheese", 4000, 0}, {"Extra gravy", 5000, 0}},
     {"8", "9", "10", "18", "19"}},
    {"Meal drink",
     "combo",
     1,
     1,
     {{"Masala Chai", 0, 36},
      {"Sweet Lassi", 0, 38},
      {"Fresh Lime Soda", 0, 40},
      {"Mango Lassi", 2000, 39}},
     {"thali"}},
}};

constexpr std::array<const char*, 30> kCategories{
    "Soups",   "Salads",  "Chaat",      "Tandoor",      "Kebabs",  "Curries",
    "Dals",    "Biryani", "Pulao",      "Breads",       "Dosa",    "Idli & Vada",
    "Uttapam", "Rolls",   "Sandwiches", "Indo-Chinese", "Noodles", "Thalis",
    "Combos",  "Sides",   "Raita",      "Pickles",      "Sweets",  "Ice Creams",
    "Shakes",  "Lassi",   "Hot Drinks", "Coolers",      "Juices",  "Kids' Menu"};
constexpr std::array<const char*, 20> kStyles{
    "Classic",   "Smoky",  "Masala",  "Royal",      "Home-style", "Spicy",  "Creamy",
    "Tangy",     "Street", "Coastal", "Mughlai",    "Punjabi",    "Kerala", "Bengali",
    "Chettinad", "Awadhi", "Goan",    "Rajasthani", "Hyderabadi", "Bombay"};
constexpr std::array<const char*, 25> kBases{
    "Paneer", "Chicken", "Mutton", "Prawn", "Fish",  "Mushroom", "Aloo", "Gobi",   "Bhindi",
    "Chana",  "Rajma",   "Egg",    "Corn",  "Palak", "Soya",     "Veg",  "Kathal", "Baingan",
    "Methi",  "Tofu",    "Lamb",   "Crab",  "Keema", "Dal",      "Kaju"};

// Must give the same ids as seedDemo writes: "ind" and "9" make itm_ind_9, Paneer Butter Masala.
// The number comes as text so that "thali" can pass through the same way.
std::string dishId(const char* prefix, const std::string& number) {
    return std::string("itm_") + prefix + "_" + number;
}

// Expects the outlet's 42 dishes and its curry station from seedDemo. The thali goes in first, at
// position 43 right after them, since the Meal drink group links to it.
void seedGroups(Db& db, const char* outlet, const char* prefix) {
    db.prepare(
          "INSERT INTO menu_items (id, outlet_id, position, name, category, description, "
          "price_minor, dietary,"
          " dietary_labels, station_id, route_course) VALUES (?, ?, 43, 'Veg Thali', 'Thalis', ?, "
          "38000, 'veg', ?, 'curry', 'main')")
        .with(dishId(prefix, "thali"), outlet,
              "Dal, two seasonal sabzis, rice, two rotis, raita and a sweet",
              R"(["Contains dairy","Contains gluten"])")
        .run();
    int position = 0;
    for (const auto& g : kGroups) {
        ++position;
        std::string groupId = std::string("ogr_") + prefix + "_" + std::to_string(position);
        db.prepare(
              "INSERT INTO option_groups (id, outlet_id, name, kind, min_select, max_select, "
              "position) VALUES"
              " (?, ?, ?, ?, ?, ?, ?)")
            .with(groupId, outlet, g.name, g.kind, g.min, g.max, position)
            .run();
        int order = 0;
        for (const auto& c : g.choices) {
            // Ids count the choices from 1, positions from 0: Sweet Lassi at Indiranagar is
            // ogr_ind_3_2 at position 1 and points to itm_ind_38. A choice with dish 0 stores an
            // empty string, not NULL.
            db.prepare(
                  "INSERT INTO option_choices (id, group_id, position, name, price_delta_minor, "
                  "menu_item_id) VALUES"
                  " (?, ?, ?, ?, ?, ?)")
                .with(groupId + "_" + std::to_string(order + 1), groupId, order, c.name, c.delta,
                      c.dish ? dishId(prefix, std::to_string(c.dish)) : std::string())
                .run();
            ++order;
        }
        for (const auto& d : g.dishes)
            db.prepare("INSERT INTO option_group_items (group_id, menu_item_id) VALUES (?, ?)")
                .with(groupId, dishId(prefix, d))
                .run();
    }
}

// Tops the menu up rather than adding a fixed number. With the 42 dishes and the thali in place, a
// menuSize of 100 adds 57, and 43 or less adds none.
void seedLargeMenu(Db& db, int menuSize) {
    auto count =
        db.prepare(
              "SELECT COUNT(*), COALESCE(MAX(position), 0) FROM menu_items WHERE outlet_id = ?")
            .with("out_indiranagar");
    // An aggregate query yields one row even for an empty menu, so the result of step() isn't
    // checked; COALESCE turns the missing maximum into 0.
    count.step();
    std::int64_t have = count.integer(0);
    std::int64_t position = count.integer(1);
    auto dish = db.prepare(
        "INSERT INTO menu_items (id, outlet_id, position, name, category, description, "
        "price_minor, dietary,"
        " dietary_labels, station_id) VALUES (?, 'out_indiranagar', ?, ?, ?, ?, ?, ?, '[]', "
        "'kitchen')");
    for (std::int64_t n = 0; have + n < menuSize; ++n) {
        // The category changes with each dish and the style after every 30: n = 31 gives "Smoky
        // Aloo Salads 32".
        const char* category = kCategories[n % kCategories.size()];
        const char* style = kStyles[(n / kCategories.size()) % kStyles.size()];
        // Without the first term the combinations would repeat after 600 dishes, as 600 is a
        // multiple of 30, 20 and 25. It moves the base on by one, so n = 600 is a Classic Chicken
        // where n = 0 was a Classic Paneer, both in Soups.
        const char* base = kBases[(n / (kCategories.size() * kStyles.size()) + n) % kBases.size()];
        std::string name =
            std::string(style) + " " + base + " " + category + " " + std::to_string(n + 1);
        dish.reset();
        // Prices follow a fixed pattern between 9000 and 58990: n = 37 gives 50690 % 50000 = 690,
        // so 9690.
        dish.with("itm_gen_" + std::to_string(n + 1), ++position, name, category,
                  std::string("House ") + style + " " + base + ", made to order",
                  9000 + (n * 1370) % 50000, n % 3 == 0 ? "nonveg" : "veg")
            .run();
    }
}

}  // namespace

void seedMenuOptions(Db& db, int menuSize) {
    Transaction tx(db);
    seedGroups(db, "out_indiranagar", "ind");
    seedGroups(db, "out_koramangala", "kor");
    // Has to follow seedGroups, so that the thali is counted; otherwise the menu would end up one
    // dish above menuSize.
    if (menuSize > 0) seedLargeMenu(db, menuSize);
    tx.commit();
}

// Rebuilds the ids from kGroups instead of querying them, so it relies on seedMenuOptions having
// run. OR IGNORE leaves a default already stored under the same key as it is.
void seedChannelOptionDefaults(Db& db) {
    Transaction tx(db);
    auto add = db.prepare(
        "INSERT OR IGNORE INTO aggregator_option_defaults (outlet_id, menu_item_id, group_id,"
        " choice_id, version, updated_at) VALUES (?, ?, ?, ?, 1, '2026-01-01T00:00:00Z')");
    for (auto [outlet, prefix] :
         {std::pair{"out_indiranagar", "ind"}, std::pair{"out_koramangala", "kor"}}) {
        int position = 0;
        for (const auto& g : kGroups) {
            // Counts the skipped group too, or Meal drink would be looked up as ogr_ind_2 instead
            // of ogr_ind_3.
            ++position;
            if (g.min == 0) continue;
            std::string groupId = std::string("ogr_") + prefix + "_" + std::to_string(position);
            // The first choice costs nothing extra, so the platform's price stays the bill.
            for (const auto& d : g.dishes) {
                add.reset();
                add.with(outlet, dishId(prefix, d), groupId, groupId + "_1").run();
            }
        }
    }
    tx.commit();
}

}  // namespace edge
