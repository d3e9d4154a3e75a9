/*
 * Creates the sign-up tables and the audit log, and has the database write that log itself. The
 * settings table is pinned to one row, seeded as closed and without approval, which signupPolicy
 * reads. A pending request lives in signups and its hourly counts in signup_attempts; once
 * confirmed it becomes a tenant with a row in signup_workspaces. Four triggers turn inserts and
 * changes of menu items and dining tables into audit_events. Their IS NOT comparisons also work
 * with nulls, so an update that rewrites the same values logs nothing. A price_minor of 1205 is
 * logged as 12.05.
 */
#include "signup/schema.hpp"

#include "storage/schema.hpp"

#include <array>
#include <string>

namespace edge {
namespace {

// Append only, like the core steps.
constexpr std::array kSteps = {
    R"sql(
CREATE TABLE signup_settings (
  id INTEGER PRIMARY KEY CHECK (id = 1), open INTEGER NOT NULL, require_approval INTEGER NOT NULL);
INSERT INTO signup_settings (id, open, require_approval) VALUES (1, 0, 0);
CREATE TABLE signups (
  id TEXT PRIMARY KEY, email TEXT NOT NULL, slug TEXT NOT NULL, timezone TEXT NOT NULL, phone TEXT NOT NULL,
  password_hash TEXT NOT NULL, restaurant_name TEXT NOT NULL, outlet_name TEXT NOT NULL, city TEXT NOT NULL,
  owner_name TEXT NOT NULL, code_hash TEXT NOT NULL, link_hash TEXT NOT NULL UNIQUE,
  wrong_codes INTEGER NOT NULL DEFAULT 0, created_ms INTEGER NOT NULL, expires_ms INTEGER NOT NULL);
CREATE INDEX signups_slug ON signups (slug);
CREATE TABLE signup_attempts (email TEXT NOT NULL, kind TEXT NOT NULL, at_ms INTEGER NOT NULL);
CREATE INDEX signup_attempts_email ON signup_attempts (email, kind, at_ms);
CREATE TABLE signup_workspaces (
  tenant_id TEXT PRIMARY KEY REFERENCES tenants(id), status TEXT NOT NULL, owner_user_id TEXT NOT NULL,
  owner_phone TEXT NOT NULL, city TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE platform_operators (user_id TEXT PRIMARY KEY REFERENCES users(id));
CREATE TABLE audit_events (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, outlet_id TEXT NOT NULL, action TEXT NOT NULL,
  entity_id TEXT NOT NULL, detail TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE INDEX audit_events_outlet ON audit_events (outlet_id, seq);
-- In the database itself, so no writer of menus or tables can forget it.
CREATE TRIGGER audit_menu_created AFTER INSERT ON menu_items BEGIN
  INSERT INTO audit_events (id, outlet_id, action, entity_id, detail, created_at)
  VALUES ('aud_' || lower(hex(randomblob(8))), NEW.outlet_id, 'menu.created', NEW.id,
          NEW.name || ' · ' || NEW.category || ' · ' || (NEW.price_minor / 100) || '.' ||
          substr('0' || (NEW.price_minor % 100), -2),
          strftime('%Y-%m-%dT%H:%M:%fZ', 'now'));
END;
CREATE TRIGGER audit_menu_updated AFTER UPDATE OF name, category, description, price_minor, dietary, available
ON menu_items
WHEN OLD.name IS NOT NEW.name OR OLD.category IS NOT NEW.category OR OLD.description IS NOT NEW.description
  OR OLD.price_minor IS NOT NEW.price_minor OR OLD.dietary IS NOT NEW.dietary OR OLD.available IS NOT NEW.available
BEGIN
  INSERT INTO audit_events (id, outlet_id, action, entity_id, detail, created_at)
  VALUES ('aud_' || lower(hex(randomblob(8))), NEW.outlet_id, 'menu.updated', NEW.id,
          NEW.name || ' · ' || NEW.category || ' · ' || (NEW.price_minor / 100) || '.' ||
          substr('0' || (NEW.price_minor % 100), -2) ||
          CASE WHEN NEW.available THEN ' · available' ELSE ' · unavailable' END,
          strftime('%Y-%m-%dT%H:%M:%fZ', 'now'));
END;
CREATE TRIGGER audit_table_created AFTER INSERT ON dining_tables BEGIN
  INSERT INTO audit_events (id, outlet_id, action, entity_id, detail, created_at)
  VALUES ('aud_' || lower(hex(randomblob(8))), NEW.outlet_id, 'table.created', NEW.id,
          NEW.label || ' · ' || NEW.seats || ' seats', strftime('%Y-%m-%dT%H:%M:%fZ', 'now'));
END;
CREATE TRIGGER audit_table_updated AFTER UPDATE OF number, label, seats, active ON dining_tables
WHEN OLD.number IS NOT NEW.number OR OLD.label IS NOT NEW.label OR OLD.seats IS NOT NEW.seats
  OR OLD.active IS NOT NEW.active
BEGIN
  INSERT INTO audit_events (id, outlet_id, action, entity_id, detail, created_at)
  VALUES ('aud_' || lower(hex(randomblob(8))), NEW.outlet_id,
          CASE WHEN NEW.active THEN 'table.updated' ELSE 'table.removed' END, NEW.id,
          NEW.label || ' · ' || NEW.seats || ' seats', strftime('%Y-%m-%dT%H:%M:%fZ', 'now'));
END;
)sql",
};

}  // namespace

// The core tables must exist before this runs: the script references tenants and users, and SQLite
// refuses a trigger on a missing menu_items or dining_tables. The one entry in kSteps is a script
// of many statements, so a later change belongs in a new entry after it; a database that has
// already taken this step would not see an edit to it. In the table trigger, an update that leaves
// active at 0 is logged as table.removed, any other as table.updated.
void migrateSignup(Db& db) { migrateModule(db, "signup_schema", kSteps); }

}  // namespace edge
