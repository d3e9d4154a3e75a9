#pragma once
// Kitchen tickets: one per order line, routed when the order is taken and
// kept as that snapshot; their status drives the order's kitchen progress.
#include "core/api.hpp"
#include "storage/db.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace edge {

constexpr const char* kDefaultStation = "kitchen";

// Where a dish is made: its routed station while that station exists and is
// active, else the outlet's default station, so no line is left unmade.
struct KitchenRoute {
    std::string stationId;
    std::string stationName;
    std::string course;
};
KitchenRoute routeFor(Db& db, const std::string& outletId, const std::string& menuItemId);

// Creates the tickets of every line of a freshly inserted order. Runs inside
// the order's own transaction, so an order never exists without its tickets.
void createTickets(Db& db, const std::string& outletId, const std::string& orderId);

// Follows a front-of-house status change: serving closes the order's
// tickets, cancelling cancels the ones still open.
void followOrderStatus(Db& db, const std::string& orderId, const std::string& status);

// The order's kitchen progress: "" without tickets, "queued", "preparing",
// or "ready" once every ticket that is not cancelled is ready or served.
std::string kitchenProgress(Db& db, const std::string& orderId);

// The order status its kitchen progress calls for: the first ticket started
// moves a new or accepted order to preparing, every ticket ready makes it
// ready, and a recall takes a ready order back to preparing. Served and
// cancelled orders, and orders without tickets, keep their status.
std::string statusFollowingTickets(const std::string& status, const std::string& progress);

// Moves the order to the status its tickets call for, raising its version
// when it changes.
void followTickets(Db& db, const std::string& orderId);

struct TicketRow {
    std::string id;
    std::string orderId;
    std::string status;
    std::string orderStatus;
    std::int64_t version = 0;
};
std::optional<TicketRow> findTicket(Db& db, const std::string& outletId,
                                    const std::string& ticketId);

json::object ticketJson(Db& db, const std::string& ticketId);

// One ticket list of the kitchen screen: the open tickets, or those completed
// within the last day; cut at kTicketLimit with `truncated` set.
constexpr std::size_t kTicketLimit = 1000;
struct TicketList {
    json::array tickets;
    bool truncated = false;
};
TicketList listTickets(Db& db, const std::string& outletId, bool completed,
                       const std::string& stationId);

}  // namespace edge
