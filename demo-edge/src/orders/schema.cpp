#include "orders/schema.hpp"

#include "storage/schema.hpp"

#include <array>

namespace edge {
namespace {

// A combo's component made at another station gets a ticket of its own,
// linked to the combo line's ticket; tickets made before stay unlinked.
constexpr std::array<const char*, 1> kOrderSteps = {
    R"sql(
ALTER TABLE kitchen_tickets ADD COLUMN parent_ticket_id TEXT NOT NULL DEFAULT '';
ALTER TABLE kitchen_tickets ADD COLUMN component_name TEXT NOT NULL DEFAULT '';
CREATE INDEX kitchen_tickets_parent ON kitchen_tickets (parent_ticket_id) WHERE parent_ticket_id <> '';
)sql",
};

}  // namespace

void migrateOrders(Db& db) { migrateModule(db, "orders_schema", kOrderSteps); }

}  // namespace edge
