#pragma once
// Reading an order with its lines and payments as the client's order record.
#include "core/api.hpp"
#include "storage/db.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace edge {

struct OrderRow {
    std::string id;
    std::string tableId;
    std::string number;
    std::string status;
    std::string paymentStatus;
    std::int64_t version = 0;
    std::int64_t totalMinor = 0;
    std::int64_t paidMinor = 0;
    std::string invoiceNumber;
    std::int64_t refundedMinor = 0;
    // Never negative: a bill whose total dropped below what was paid owes nothing.
    std::int64_t dueMinor() const {
        return status == "cancelled" ? 0 : std::max<std::int64_t>(0, totalMinor - paidMinor);
    }
};

std::optional<OrderRow> findOrder(Db& db, const std::string& outletId, const std::string& orderId);
json::object orderJson(Db& db, const std::string& orderId);

}  // namespace edge
