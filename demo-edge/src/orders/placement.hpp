#pragma once
// Storing a new order priced from the outlet's menu: shared by the staff
// counter and the guests' own ordering.
#include "core/app.hpp"

namespace edge {

struct Placement {
    std::string tableId;  // a table or a service point
    std::string tableLabel;
    std::string source;
    std::string guestName;
    std::string notes;
    const json::array* items = nullptr;
};

// Prices the lines from the menu of `c.staff.outletId` and stores the order
// in the caller's transaction; answers its id.
ApiResult<std::string> placeOrder(Context& c, const Placement& p);

}  // namespace edge
