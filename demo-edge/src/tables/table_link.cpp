#include "tables/table_link.hpp"

#include "core/capability.hpp"

namespace edge {

std::string tableCapability(std::string_view key, std::string_view tableId) {
    return capabilityFor(key, "table:" + std::string(tableId));
}

void insertTable(Db& db, std::string_view key, const NewTable& t) {
    db.prepare(
          "INSERT INTO dining_tables (id, outlet_id, number, label, seats, token_hash) VALUES (?, "
          "?, ?, ?, ?, ?)")
        .with(t.id, t.outletId, t.number, t.label, t.seats,
              capabilityHash(tableCapability(key, t.id)))
        .run();
}

void copyTablesWithLinkDigests(Db& db, std::string_view key) {
    auto tables = db.prepare(
        "SELECT id, outlet_id, number, label, seats, guest_token, active FROM dining_tables");
    auto copy = db.prepare(
        "INSERT INTO dining_tables_next (id, outlet_id, number, label, seats, token_hash, "
        "legacy_token_hash, active)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    while (tables.step()) {
        std::string id = tables.text(0);
        copy.reset();
        copy.with(id, tables.text(1), tables.integer(2), tables.text(3), tables.integer(4),
                  capabilityHash(tableCapability(key, id)), capabilityHash(tables.text(5)),
                  tables.integer(6))
            .run();
    }
}

}  // namespace edge
