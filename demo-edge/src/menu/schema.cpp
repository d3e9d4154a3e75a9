#include "menu/schema.hpp"

#include "storage/schema.hpp"

#include <array>

namespace edge {
namespace {

// A retired dish stays in its row, so past orders, reports and copies still
// name it; only the menus people order from leave it out.
constexpr std::array<const char*, 1> kMenuSteps = {
    R"sql(
ALTER TABLE menu_items ADD COLUMN retired INTEGER NOT NULL DEFAULT 0;
)sql",
};

}  // namespace

void migrateMenu(Db& db) { migrateModule(db, "menu_schema", kMenuSteps); }

}  // namespace edge
