/*
 * Brings the SQLite database up to date step by step. A step's position in its list is its
 * version: migrate keeps the core's count in user_version, migrateModule keeps a module's count as
 * text in the meta table. Both read the count, open a transaction, read it again, run the step and
 * store the new count before committing, so a step and its count land together or not at all. The
 * first core step creates meta, so migrate has to run before migrateModule. Two core steps also
 * run C++ code for work their SQL does not do.
 */
#include "storage/schema.hpp"

#include "core/capability.hpp"

#include <array>
#include <string>

namespace edge {
namespace {

// The migration from links kept in clear: copies each table into
// `dining_tables_next` with the digest of its derived link, keeping the
// digest of its old link so that printed QR codes still open.
void copyTablesWithLinkDigests(Db& db, std::string_view key) {
    // Columns are read back by position, so this list and the numbers in the loop must change
    // together: guest_token is 5, active is 6. The old table is only read here; the step's closing
    // SQL drops it.
    auto tables = db.prepare(
        "SELECT id, outlet_id, number, label, seats, guest_token, active FROM dining_tables");
    auto copy = db.prepare(
        "INSERT INTO dining_tables_next (id, outlet_id, number, label, seats, token_hash, "
        "legacy_token_hash, active)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    while (tables.step()) {
        std::string id = tables.text(0);
        // One prepared insert serves all rows. SQLite refuses new bindings on a statement that has
        // run until it is reset; on the first pass the reset has nothing to undo.
        copy.reset();
        // token_hash takes the digest of the link derived from the key and the table's id,
        // legacy_token_hash the digest of the old guest_token; the clear token is not carried
        // over. The key must be the one the application derives table links with, or the stored
        // digests would not match them.
        copy.with(id, tables.text(1), tables.integer(2), tables.text(3), tables.integer(4),
                  capabilityHash(tableCapability(key, id)), capabilityHash(tables.text(5)),
                  tables.integer(6))
            .run();
    }
}

// The billing columns of existing tables, each added only where missing.
void addBillingColumns(Db& db, std::string_view) {
    // The three texts are pasted into SQL as they stand, since SQLite cannot bind an identifier or
    // a column declaration in ALTER TABLE. They must stay literals written here and not come from
    // data.
    struct Column {
        const char* table;
        const char* name;
        const char* declaration;
    };
    // SQLite accepts an added NOT NULL column only with a default other than NULL, so each
    // declaration carries one. Rows that already exist then read that default: an order from
    // before this step has tax_mode 'none' and refunded_minor 0.
    static const Column kColumns[] = {
        {"menu_items", "tax_rate_id", "TEXT NOT NULL DEFAULT ''"},
        {"orders", "tax_mode", "TEXT NOT NULL DEFAULT 'none'"},
        {"orders", "prices_include_tax", "INTEGER NOT NULL DEFAULT 0"},
        {"orders", "service_charge_bp", "INTEGER NOT NULL DEFAULT 0"},
        {"orders", "service_tax_bp", "INTEGER NOT NULL DEFAULT 0"},
        {"orders", "round_to_minor", "INTEGER NOT NULL DEFAULT 0"},
        {"orders", "seller_legal_name", "TEXT NOT NULL DEFAULT ''"},
        {"orders", "seller_gstin", "TEXT NOT NULL DEFAULT ''"},
        {"orders", "seller_fssai", "TEXT NOT NULL DEFAULT ''"},
        {"orders", "invoice_kind", "TEXT NOT NULL DEFAULT 'bill'"},
        {"orders", "discount_kind", "TEXT NOT NULL DEFAULT ''"},
        {"orders", "discount_value", "INTEGER NOT NULL DEFAULT 0"},
        {"orders", "discount_reason", "TEXT NOT NULL DEFAULT ''"},
        {"orders", "service_charge_waived", "INTEGER NOT NULL DEFAULT 0"},
        {"orders", "refunded_minor", "INTEGER NOT NULL DEFAULT 0"},
        {"order_items", "tax_rate_bp", "INTEGER NOT NULL DEFAULT 0"},
        {"order_items", "hsn_sac", "TEXT NOT NULL DEFAULT ''"},
        {"payments", "voided_at", "TEXT NOT NULL DEFAULT ''"},
        {"payments", "void_reason", "TEXT NOT NULL DEFAULT ''"},
    };
    for (const auto& c : kColumns) {
        // ADD COLUMN has no IF NOT EXISTS in SQLite, and adding a column twice is an error, so the
        // table's column list is asked first. The query gives a row if the column is there and
        // none if it is not. A column found keeps the declaration it has.
        auto info = db.prepare(std::string("SELECT 1 FROM pragma_table_info('") + c.table +
                               "') WHERE name = ?")
                        .with(c.name);
        if (info.step()) continue;
        db.exec(std::string("ALTER TABLE ") + c.table + " ADD COLUMN " + c.name + " " +
                c.declaration);
    }
}

// SQL, then optionally a conversion in code and more SQL, in one transaction.
struct Step {
    // Required in each entry: migrate runs it without a null check. The size of kSteps is written
    // out, so a new step needs that number raised by one; raised too far, it would leave an entry
    // whose sql is null.
    const char* sql;
    // Runs after `sql` and before `then` in the same transaction, so it sees the tables `sql` has
    // just made. It gets the capability key whether it needs it or not: addBillingColumns ignores
    // it. Null means there is no conversion.
    void (*convert)(Db&, std::string_view capabilityKey) = nullptr;
    // For SQL that has to wait for the conversion. The table links step uses it to drop the old
    // dining_tables once its rows are copied, and builds the index again because dropping a table
    // drops its indexes too. No table in these steps declares a foreign key to dining_tables, so
    // the drop strands no reference.
    const char* then = nullptr;
};

// Append only: a released step is never edited, a change is a new step.
constexpr std::array<Step, 7> kSteps = {{
    {R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE tenants (
  id TEXT PRIMARY KEY, slug TEXT NOT NULL UNIQUE, name TEXT NOT NULL, brand_name TEXT NOT NULL,
  primary_color TEXT NOT NULL, currency TEXT NOT NULL, logo_url TEXT NOT NULL DEFAULT '');
CREATE TABLE outlets (
  id TEXT PRIMARY KEY, tenant_id TEXT NOT NULL REFERENCES tenants(id), name TEXT NOT NULL,
  timezone TEXT NOT NULL, position INTEGER NOT NULL);
CREATE TABLE users (
  id TEXT PRIMARY KEY, tenant_id TEXT NOT NULL REFERENCES tenants(id), email TEXT NOT NULL,
  name TEXT NOT NULL, role TEXT NOT NULL, password_hash TEXT NOT NULL, active INTEGER NOT NULL DEFAULT 1,
  UNIQUE (tenant_id, email));
CREATE TABLE user_outlets (
  user_id TEXT NOT NULL REFERENCES users(id), outlet_id TEXT NOT NULL REFERENCES outlets(id),
  PRIMARY KEY (user_id, outlet_id));
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id),
  created_at TEXT NOT NULL, revoked_at TEXT);
CREATE TABLE stations (
  id TEXT NOT NULL, outlet_id TEXT NOT NULL REFERENCES outlets(id), name TEXT NOT NULL,
  active INTEGER NOT NULL DEFAULT 1, sort_order INTEGER NOT NULL, version INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (outlet_id, id));
CREATE TABLE menu_items (
  id TEXT PRIMARY KEY, outlet_id TEXT NOT NULL REFERENCES outlets(id), position INTEGER NOT NULL,
  name TEXT NOT NULL, category TEXT NOT NULL, description TEXT NOT NULL, price_minor INTEGER NOT NULL,
  dietary TEXT NOT NULL, dietary_labels TEXT NOT NULL DEFAULT '[]', available INTEGER NOT NULL DEFAULT 1,
  station_id TEXT NOT NULL DEFAULT 'kitchen');
CREATE INDEX menu_items_outlet ON menu_items (outlet_id, position);
CREATE TABLE dining_tables (
  id TEXT PRIMARY KEY, outlet_id TEXT NOT NULL REFERENCES outlets(id), number INTEGER NOT NULL,
  label TEXT NOT NULL, seats INTEGER NOT NULL, guest_token TEXT NOT NULL UNIQUE, active INTEGER NOT NULL DEFAULT 1);
CREATE INDEX dining_tables_outlet ON dining_tables (outlet_id, number);
CREATE TABLE counters (scope TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE orders (
  id TEXT PRIMARY KEY, outlet_id TEXT NOT NULL REFERENCES outlets(id), number TEXT NOT NULL,
  table_id TEXT NOT NULL, table_label TEXT NOT NULL, source TEXT NOT NULL, status TEXT NOT NULL,
  payment_status TEXT NOT NULL, notes TEXT NOT NULL, guest_name TEXT NOT NULL, version INTEGER NOT NULL,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL, subtotal_minor INTEGER NOT NULL,
  total_minor INTEGER NOT NULL, paid_minor INTEGER NOT NULL DEFAULT 0, invoice_number TEXT NOT NULL DEFAULT '',
  cancel_reason TEXT NOT NULL DEFAULT '', created_by TEXT NOT NULL);
CREATE INDEX orders_outlet ON orders (outlet_id, created_at);
CREATE INDEX orders_table ON orders (table_id, status, payment_status);
CREATE TABLE order_items (
  id TEXT PRIMARY KEY, order_id TEXT NOT NULL REFERENCES orders(id), position INTEGER NOT NULL,
  menu_item_id TEXT NOT NULL, name TEXT NOT NULL, quantity INTEGER NOT NULL, notes TEXT NOT NULL,
  unit_price_minor INTEGER NOT NULL, total_minor INTEGER NOT NULL, station_id TEXT NOT NULL,
  station_name TEXT NOT NULL, course TEXT NOT NULL DEFAULT '', modifiers TEXT NOT NULL DEFAULT '[]',
  allergen_notes TEXT NOT NULL DEFAULT '');
CREATE INDEX order_items_order ON order_items (order_id, position);
CREATE TABLE payments (
  id TEXT PRIMARY KEY, order_id TEXT NOT NULL REFERENCES orders(id), method TEXT NOT NULL,
  amount_minor INTEGER NOT NULL, tendered_minor INTEGER NOT NULL, change_minor INTEGER NOT NULL,
  reference TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL, created_by TEXT NOT NULL);
CREATE INDEX payments_order ON payments (order_id, created_at);
CREATE TABLE idempotency (
  scope TEXT NOT NULL, key TEXT NOT NULL, method TEXT NOT NULL, path TEXT NOT NULL, outlet_id TEXT NOT NULL,
  body_hash TEXT NOT NULL, status INTEGER NOT NULL, response TEXT NOT NULL, created_at TEXT NOT NULL,
  PRIMARY KEY (scope, key));
CREATE TABLE lease (id INTEGER PRIMARY KEY CHECK (id = 1), node_id TEXT NOT NULL, expires_ms INTEGER NOT NULL);
)sql"},
    // Dish photos (file name under the data folder's photos/) and the tax
    // columns the menu CSV carries; a NULL rate means the outlet's default.
    {R"sql(
ALTER TABLE menu_items ADD COLUMN image_name TEXT NOT NULL DEFAULT '';
ALTER TABLE menu_items ADD COLUMN tax_rate_bp INTEGER;
ALTER TABLE menu_items ADD COLUMN hsn_sac TEXT NOT NULL DEFAULT '';
)sql"},
    // Kitchen: a dish's default course and routing version; one ticket per
    // order line with the routing it was made under.
    {R"sql(
ALTER TABLE menu_items ADD COLUMN route_course TEXT NOT NULL DEFAULT '';
ALTER TABLE menu_items ADD COLUMN route_version INTEGER NOT NULL DEFAULT 1;
CREATE TABLE kitchen_tickets (
  id TEXT PRIMARY KEY, outlet_id TEXT NOT NULL REFERENCES outlets(id), order_id TEXT NOT NULL REFERENCES orders(id),
  order_item_id TEXT NOT NULL REFERENCES order_items(id), station_id TEXT NOT NULL, station_name TEXT NOT NULL,
  course TEXT NOT NULL, status TEXT NOT NULL, version INTEGER NOT NULL, created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL, completed_at TEXT NOT NULL DEFAULT '');
CREATE INDEX kitchen_tickets_open ON kitchen_tickets (outlet_id, status, created_at);
CREATE INDEX kitchen_tickets_completed ON kitchen_tickets (outlet_id, completed_at);
CREATE INDEX kitchen_tickets_order ON kitchen_tickets (order_id);
)sql"},
    // Option groups of dishes, and the chosen options kept on order lines.
    {R"sql(
CREATE TABLE option_groups (
  id TEXT PRIMARY KEY, outlet_id TEXT NOT NULL REFERENCES outlets(id), name TEXT NOT NULL, kind TEXT NOT NULL,
  min_select INTEGER NOT NULL, max_select INTEGER NOT NULL, active INTEGER NOT NULL DEFAULT 1,
  position INTEGER NOT NULL, version INTEGER NOT NULL DEFAULT 1);
CREATE INDEX option_groups_outlet ON option_groups (outlet_id, position);
CREATE TABLE option_choices (
  id TEXT PRIMARY KEY, group_id TEXT NOT NULL REFERENCES option_groups(id), position INTEGER NOT NULL,
  name TEXT NOT NULL, price_delta_minor INTEGER NOT NULL, menu_item_id TEXT NOT NULL DEFAULT '');
CREATE INDEX option_choices_group ON option_choices (group_id, position);
CREATE TABLE option_group_items (
  group_id TEXT NOT NULL REFERENCES option_groups(id), menu_item_id TEXT NOT NULL,
  PRIMARY KEY (group_id, menu_item_id));
CREATE INDEX option_group_items_item ON option_group_items (menu_item_id);
ALTER TABLE order_items ADD COLUMN options TEXT NOT NULL DEFAULT '[]';
)sql"},
    // Counter service: points and boards, daily tokens, guest tracking links.
    {R"sql(
CREATE TABLE service_points (
  id TEXT PRIMARY KEY, outlet_id TEXT NOT NULL REFERENCES outlets(id), kind TEXT NOT NULL,
  label TEXT NOT NULL, active INTEGER NOT NULL DEFAULT 1, generation INTEGER NOT NULL DEFAULT 1,
  token_hash TEXT UNIQUE, position INTEGER NOT NULL, created_at TEXT NOT NULL);
CREATE INDEX service_points_outlet ON service_points (outlet_id, position);
CREATE TABLE order_service (
  order_id TEXT PRIMARY KEY REFERENCES orders(id), outlet_id TEXT NOT NULL, business_date TEXT NOT NULL,
  token_number INTEGER NOT NULL, type TEXT NOT NULL, point TEXT NOT NULL, point_id TEXT NOT NULL,
  ready_at TEXT, collected_at TEXT, UNIQUE (outlet_id, business_date, token_number));
CREATE TABLE tracking_tokens (token_hash TEXT PRIMARY KEY, order_id TEXT NOT NULL UNIQUE REFERENCES orders(id));
)sql"},
    // Guest table links become capabilities like the others: only digests
    // are kept, and the links made before stay valid.
    {R"sql(
CREATE TABLE dining_tables_next (
  id TEXT PRIMARY KEY, outlet_id TEXT NOT NULL REFERENCES outlets(id), number INTEGER NOT NULL,
  label TEXT NOT NULL, seats INTEGER NOT NULL, token_hash TEXT NOT NULL UNIQUE, legacy_token_hash TEXT UNIQUE,
  active INTEGER NOT NULL DEFAULT 1);
)sql",
     copyTablesWithLinkDigests,
     R"sql(
DROP TABLE dining_tables;
ALTER TABLE dining_tables_next RENAME TO dining_tables;
CREATE INDEX dining_tables_outlet ON dining_tables (outlet_id, number);
)sql"},
    // Billing: an outlet's tax settings and rates; what each order keeps of
    // them when it is taken; corrections, refunds and the cash drawer. Written
    // to be run again safely over a database that already has any of it.
    {R"sql(
CREATE TABLE IF NOT EXISTS billing_settings (
  outlet_id TEXT PRIMARY KEY REFERENCES outlets(id), tax_mode TEXT NOT NULL, prices_include_tax INTEGER NOT NULL,
  default_tax_rate_id TEXT NOT NULL, service_charge_bp INTEGER NOT NULL, round_to_minor INTEGER NOT NULL,
  cashier_max_discount_bp INTEGER NOT NULL, invoice_prefix TEXT NOT NULL, legal_name TEXT NOT NULL,
  gstin TEXT NOT NULL, fssai_number TEXT NOT NULL, version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tax_rates (
  id TEXT NOT NULL, outlet_id TEXT NOT NULL REFERENCES outlets(id), name TEXT NOT NULL, rate_bp INTEGER NOT NULL,
  active INTEGER NOT NULL, position INTEGER NOT NULL, version INTEGER NOT NULL, PRIMARY KEY (outlet_id, id));
CREATE TABLE IF NOT EXISTS order_voids (
  id TEXT PRIMARY KEY, order_id TEXT NOT NULL REFERENCES orders(id), kind TEXT NOT NULL, ref_id TEXT NOT NULL,
  quantity INTEGER NOT NULL, name TEXT NOT NULL, amount_minor INTEGER NOT NULL, reason TEXT NOT NULL,
  kitchen_status TEXT NOT NULL, created_at TEXT NOT NULL, created_by TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS order_voids_order ON order_voids (order_id, created_at);
CREATE TABLE IF NOT EXISTS refunds (
  id TEXT PRIMARY KEY, order_id TEXT NOT NULL REFERENCES orders(id), number TEXT NOT NULL, kind TEXT NOT NULL,
  method TEXT NOT NULL, amount_minor INTEGER NOT NULL, reason TEXT NOT NULL, reference TEXT NOT NULL,
  taxable_minor INTEGER NOT NULL, cgst_minor INTEGER NOT NULL, sgst_minor INTEGER NOT NULL,
  created_at TEXT NOT NULL, created_by TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS refunds_order ON refunds (order_id, created_at);
CREATE TABLE IF NOT EXISTS cash_shifts (
  id TEXT PRIMARY KEY, outlet_id TEXT NOT NULL REFERENCES outlets(id), status TEXT NOT NULL,
  opening_minor INTEGER NOT NULL, counted_minor INTEGER, expected_minor INTEGER, variance_minor INTEGER,
  notes TEXT NOT NULL DEFAULT '', opened_at TEXT NOT NULL, opened_by TEXT NOT NULL, closed_at TEXT NOT NULL DEFAULT '',
  closed_by TEXT NOT NULL DEFAULT '', version INTEGER NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS cash_shifts_one_open ON cash_shifts (outlet_id) WHERE status = 'open';
CREATE TABLE IF NOT EXISTS cash_moves (
  id TEXT PRIMARY KEY, outlet_id TEXT NOT NULL REFERENCES outlets(id), shift_id TEXT NOT NULL,
  business_date TEXT NOT NULL, kind TEXT NOT NULL, ref_id TEXT NOT NULL, amount_minor INTEGER NOT NULL,
  created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS cash_moves_shift ON cash_moves (outlet_id, shift_id, business_date);
)sql",
     addBillingColumns},
}};

// Read and let go at once: a statement left open would keep a step from
// dropping a table.
std::size_t schemaVersion(Db& db) {
    auto version = db.prepare("PRAGMA user_version");
    version.step();
    return static_cast<std::size_t>(version.integer(0));
}

}  // namespace

void migrate(Db& db, std::string_view capabilityKey) {
    // The version counts finished steps, so it is also the index of the next one: at version 5 the
    // loop starts with kSteps[5], the table links step, goes on to the billing step and leaves
    // version 7. A database already at 7 or above runs nothing.
    for (std::size_t i = schemaVersion(db); i < kSteps.size(); ++i) {
        // One transaction per step, not one for all: if a later step fails, the ones committed
        // before it stay done and the next call resumes after them.
        Transaction tx(db);
        // A second process may have migrated between our read and the lock.
        if (schemaVersion(db) > i) continue;
        // Reached only if the version read inside the transaction is not past this step. If
        // another process went from 3 to 7 in the meantime, passes 3 to 6 each open a transaction,
        // write nothing and move on.
        const Step& step = kSteps[i];
        // The step's SQL runs inside tx, so it must not begin or commit a transaction of its own;
        // SQLite does not nest them.
        db.exec(step.sql);
        if (step.convert) step.convert(db, capabilityKey);
        if (step.then) db.exec(step.then);
        db.exec("PRAGMA user_version = " + std::to_string(i + 1));
        tx.commit();
    }
}

namespace {

// Counts the finished steps of one module; no row means none has run. The value is text in meta,
// hence stoi, which throws if it does not start with a number. Each module needs a key of its own:
// two modules under one key would skip each other's steps.
std::size_t moduleVersion(Db& db, std::string_view key) {
    auto s = db.prepare("SELECT value FROM meta WHERE key = ?").with(std::string(key));
    return s.step() ? static_cast<std::size_t>(std::stoi(s.text(0))) : 0;
}

}  // namespace

// Works like migrate, but with plain SQL and no conversion. An entry's position is its version, so
// steps may only be appended: putting a new one in front of two that have run would run the old
// second step again and never the new one.
void migrateModule(Db& db, std::string_view key, std::span<const char* const> steps) {
    for (std::size_t i = moduleVersion(db, key); i < steps.size(); ++i) {
        Transaction tx(db);
        // Another process of a replicated cluster may have got here first.
        if (moduleVersion(db, key) > i) continue;
        db.exec(steps[i]);
        std::string version = std::to_string(i + 1);
        // A module's first step inserts its row; later ones hit the key and replace the value.
        // That is why the version is bound twice, once for the insert and once for the update.
        db.prepare(
              "INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = "
              "?")
            .with(std::string(key), version, version)
            .run();
        tx.commit();
    }
}

}  // namespace edge
