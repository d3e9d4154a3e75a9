#include "tables/table_link.hpp"

#include "core/capability.hpp"

namespace edge {

void insertTable(Db& db, std::string_view key, const NewTable& t) {
    db.prepare(
          "INSERT INTO dining_tables (id, outlet_id, number, label, seats, token_hash) VALUES (?, "
          "?, ?, ?, ?, ?)")
        .with(t.id, t.outletId, t.number, t.label, t.seats,
              capabilityHash(tableCapability(key, t.id)))
        .run();
}

// By the column itself rather than a step: the core steps may rebuild the
// table of an old database after this ran once.
void migrateTableLinks(Db& db) {
    auto s = db.prepare(
        "SELECT 1 FROM pragma_table_info('dining_tables') WHERE name = 'link_generation'");
    if (!s.step())
        db.exec("ALTER TABLE dining_tables ADD COLUMN link_generation INTEGER NOT NULL DEFAULT 1");
}

std::optional<std::string> replaceTableLink(Db& db, std::string_view key,
                                            const std::string& outletId,
                                            const std::string& tableId) {
    auto s = db.prepare(
                   "SELECT link_generation FROM dining_tables WHERE outlet_id = ? AND id = ? AND "
                   "active = 1")
                 .with(outletId, tableId);
    if (!s.step()) return std::nullopt;
    std::int64_t generation = s.integer(0) + 1;
    std::string token = tableCapability(key, tableId, generation);
    // The link from before the links were counted goes too.
    db.prepare(
          "UPDATE dining_tables SET link_generation = ?, token_hash = ?, legacy_token_hash = NULL"
          " WHERE id = ?")
        .with(generation, capabilityHash(token), tableId)
        .run();
    return token;
}

}  // namespace edge
