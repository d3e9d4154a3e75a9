#include "seeds/kitchen_seed.hpp"

#include <array>
#include <utility>

namespace edge {

void seedKitchenRouting(Db& db) {
    // The default station stays as seeded; the bar's drinks and desserts move
    // to the cold section before it goes.
    constexpr std::array<std::pair<const char*, const char*>, 2> added{
        {{"curry", "Curry"}, {"cold", "Cold & Desserts"}}};
    auto outlets = db.prepare("SELECT id FROM outlets");
    while (outlets.step()) {
        std::string outlet = outlets.text(0);
        int order = 2;
        for (auto [id, name] : added)
            db.prepare("INSERT INTO stations (id, outlet_id, name, sort_order) VALUES (?, ?, ?, ?)")
                .with(id, outlet, name, order++)
                .run();
        db.prepare("DELETE FROM stations WHERE outlet_id = ? AND id = 'bar'").with(outlet).run();
    }
    // Clay-oven dishes keep the tandoor; desserts and drinks go cold; the rest
    // is cooked on the curry line.
    db.exec(R"sql(
UPDATE menu_items SET
  station_id = CASE
    WHEN station_id = 'tandoor' THEN 'tandoor'
    WHEN category IN ('Desserts', 'Beverages') THEN 'cold'
    ELSE 'curry' END,
  route_course = CASE category
    WHEN 'Starters' THEN 'starter'
    WHEN 'Breads' THEN 'side'
    WHEN 'Desserts' THEN 'dessert'
    WHEN 'Beverages' THEN 'drink'
    ELSE 'main' END;
)sql");
}

}  // namespace edge
