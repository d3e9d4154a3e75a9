/*
 * Creates the tables for ingredient plans and outlet targets, plus an index for reading stock
 * movements by outlet and time, through the shared migration helper.
 */
#include "insights/schema.hpp"

#include "storage/schema.hpp"

#include <array>

namespace edge {
namespace {

// Each ingredient or outlet has at most one row here. stock_movements must already exist, or
// creating its index fails.
constexpr std::array kSteps = {
    R"sql(
CREATE TABLE ingredient_plans (
  ingredient_id TEXT PRIMARY KEY REFERENCES ingredients(id), category TEXT NOT NULL,
  cost_minor INTEGER NOT NULL CHECK (cost_minor >= 0), cost_is_estimate INTEGER NOT NULL,
  lead_time_days INTEGER NOT NULL, par_days INTEGER NOT NULL, shelf_life_days INTEGER NOT NULL,
  vendor TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE insight_targets (
  outlet_id TEXT PRIMARY KEY REFERENCES outlets(id), target_food_cost_bp INTEGER NOT NULL,
  monthly_sales_target_minor INTEGER NOT NULL, updated_at TEXT NOT NULL);
CREATE INDEX stock_movements_outlet_time ON stock_movements (outlet_id, created_at);
)sql",
};

}  // namespace

void migrateInsights(Db& db) { migrateModule(db, "insights_schema", kSteps); }

}  // namespace edge
