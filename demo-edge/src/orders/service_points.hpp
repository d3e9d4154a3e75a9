#pragma once
// Counter service: counter and kiosk points, pickup boards, daily token
// numbers and the hand-over of token orders.
#include "core/app.hpp"

#include <optional>
#include <string>

namespace edge {

struct CounterPoint {
    std::string id;
    std::string kind;  // counter or kiosk
    std::string label;
};

// An active counter or kiosk point of the outlet.
std::optional<CounterPoint> findCounterPoint(Db& db, const std::string& outletId,
                                             const std::string& pointId);

// The capability of an active kiosk point's self-order links (kiosk and
// counter QR), when the outlet has such a point with that ID.
std::optional<std::string> kioskToken(Db& db, const std::string& capabilityKey,
                                      const std::string& outletId, const std::string& pointId);

// Gives the order the outlet's next token of the day (the outlet's own
// calendar day); answers the token number.
std::int64_t assignToken(Db& db, const std::string& outletId, const std::string& orderId,
                         const std::string& type, const std::string& point,
                         const std::string& pointId);

// The order's token block, when it has one.
std::optional<json::object> serviceJson(Db& db, const std::string& orderId);

// A token order counts as ready once it is served, marked ready, or every
// kitchen ticket it still has is ready.
constexpr const char* kTokenReadySql =
    "(s.ready_at IS NOT NULL OR o.status = 'served'"
    " OR (EXISTS (SELECT 1 FROM kitchen_tickets k WHERE k.order_id = o.id AND k.status <> "
    "'cancelled')"
    " AND NOT EXISTS (SELECT 1 FROM kitchen_tickets k WHERE k.order_id = o.id"
    " AND k.status NOT IN ('ready', 'served', 'cancelled'))))";

// The demo outlet's counter, kiosk and board, once.
void seedServicePoints(Db& db, const std::string& capabilityKey);

}  // namespace edge
