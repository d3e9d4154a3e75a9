/*
 * Gives outlets an address and an active flag, and menus their copy links; existing outlets start
 * active with an empty address.
 */
#include "outlets/schema.hpp"

#include "storage/schema.hpp"

#include <array>

namespace edge {
namespace {

// ADD COLUMN fails when the column exists, so this step can run only once per database.
constexpr std::array<const char*, 1> kOutletSteps = {
    R"sql(
ALTER TABLE outlets ADD COLUMN address TEXT NOT NULL DEFAULT '';
ALTER TABLE outlets ADD COLUMN active INTEGER NOT NULL DEFAULT 1;
CREATE TABLE menu_copy_links (
  menu_item_id TEXT PRIMARY KEY REFERENCES menu_items(id), source_item_id TEXT NOT NULL REFERENCES menu_items(id),
  price_overridden INTEGER NOT NULL DEFAULT 0, availability_overridden INTEGER NOT NULL DEFAULT 0);
CREATE INDEX menu_copy_links_source ON menu_copy_links (source_item_id);
)sql",
};

}  // namespace

void migrateOutlets(Db& db) { migrateModule(db, "outlets_schema", kOutletSteps); }

}  // namespace edge
