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

}  // namespace edge
