/*
 * Creates the stock tables as one SQL step and hands it to migrateModule under the module's own
 * name. Movements are the centre: their sums give an ingredient's stock, and triggers abort an
 * UPDATE or DELETE, so a mistake is corrected by adding a row with the opposite sign. seq is
 * AUTOINCREMENT, so its numbers rise and are not reused, which the history pages rely on as a
 * cursor. outlets and menu_items are referenced but not created here.
 */
#include "stock/schema.hpp"

#include "storage/schema.hpp"

#include <array>

namespace edge {
namespace {

// Append only, like the core steps; versioned apart so it grows on its own.
constexpr std::array kSteps = {
    R"sql(
CREATE TABLE ingredients (
  id TEXT PRIMARY KEY, outlet_id TEXT NOT NULL REFERENCES outlets(id), name TEXT NOT NULL,
  base_unit TEXT NOT NULL CHECK (base_unit IN ('g', 'ml', 'each')),
  reorder_threshold_micros INTEGER NOT NULL CHECK (reorder_threshold_micros >= 0),
  active INTEGER NOT NULL DEFAULT 1, version INTEGER NOT NULL DEFAULT 1, position INTEGER NOT NULL,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE INDEX ingredients_outlet ON ingredients (outlet_id, position);
CREATE TABLE ingredient_units (
  ingredient_id TEXT NOT NULL REFERENCES ingredients(id), unit TEXT NOT NULL,
  numerator INTEGER NOT NULL CHECK (numerator >= 1), denominator INTEGER NOT NULL CHECK (denominator >= 1),
  position INTEGER NOT NULL, PRIMARY KEY (ingredient_id, unit));
CREATE TABLE stock_movements (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, outlet_id TEXT NOT NULL,
  ingredient_id TEXT NOT NULL REFERENCES ingredients(id), kind TEXT NOT NULL,
  on_hand_delta INTEGER NOT NULL, reserved_delta INTEGER NOT NULL,
  order_id TEXT NOT NULL DEFAULT '', order_item_id TEXT NOT NULL DEFAULT '', request_id TEXT NOT NULL DEFAULT '',
  reason TEXT NOT NULL, idempotency_key TEXT NOT NULL, created_by TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE INDEX stock_movements_ingredient ON stock_movements (ingredient_id, seq);
CREATE INDEX stock_movements_order ON stock_movements (order_id, order_item_id);
CREATE INDEX stock_movements_request ON stock_movements (request_id);
-- History is never rewritten, whoever writes.
CREATE TRIGGER stock_movements_no_update BEFORE UPDATE ON stock_movements
BEGIN SELECT RAISE(ABORT, 'stock movements are append-only'); END;
CREATE TRIGGER stock_movements_no_delete BEFORE DELETE ON stock_movements
BEGIN SELECT RAISE(ABORT, 'stock movements are append-only'); END;
CREATE TABLE recipes (
  menu_item_id TEXT NOT NULL REFERENCES menu_items(id), outlet_id TEXT NOT NULL, version INTEGER NOT NULL,
  created_by TEXT NOT NULL, created_at TEXT NOT NULL, PRIMARY KEY (menu_item_id, version));
CREATE TABLE recipe_lines (
  menu_item_id TEXT NOT NULL, version INTEGER NOT NULL, position INTEGER NOT NULL,
  ingredient_id TEXT NOT NULL REFERENCES ingredients(id),
  quantity_base_micros INTEGER NOT NULL CHECK (quantity_base_micros > 0),
  PRIMARY KEY (menu_item_id, version, ingredient_id));
CREATE TABLE order_line_recipes (
  order_item_id TEXT PRIMARY KEY, order_id TEXT NOT NULL, menu_item_id TEXT NOT NULL, recipe_version INTEGER NOT NULL);
CREATE TABLE purchase_requests (
  id TEXT PRIMARY KEY, outlet_id TEXT NOT NULL REFERENCES outlets(id), ingredient_id TEXT NOT NULL REFERENCES ingredients(id),
  quantity_micros INTEGER NOT NULL, unit TEXT NOT NULL, numerator INTEGER NOT NULL, denominator INTEGER NOT NULL,
  requested_base_micros INTEGER NOT NULL, status TEXT NOT NULL, notes TEXT NOT NULL, requested_by TEXT NOT NULL,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL, version INTEGER NOT NULL DEFAULT 1);
CREATE INDEX purchase_requests_outlet ON purchase_requests (outlet_id, created_at);
)sql",
};

}  // namespace

// The module's C++ code leans on the constraints in these steps. quantity_base_micros > 0 lets
// dishStock divide by it, numerator and denominator of at least 1 match what toBaseMicros accepts,
// and the key of recipe_lines allows an ingredient once per recipe version, so settleVoidedLine
// can assign a share per ingredient without adding up. order_id, order_item_id and request_id
// default to an empty string, meaning the movement belongs to no order or request.
void migrateStock(Db& db) { migrateModule(db, "stock_schema", kSteps); }

}  // namespace edge
