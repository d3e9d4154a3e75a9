#pragma once
// A table's guest link. Like the kiosk, board and tracking links it is an
// HMAC of the table under the capability key, so the database keeps only its
// digest and the edge can still show the link to staff.
#include "storage/db.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace edge {

struct NewTable {
    std::string id;
    std::string outletId;
    std::int64_t number = 0;
    std::string label;
    std::int64_t seats = 0;
};

// Adds an active table with its guest link. Every table is made here.
void insertTable(Db& db, std::string_view key, const NewTable& table);

// Tables count their guest links, so staff can replace a link that leaked.
void migrateTableLinks(Db& db);

// Gives the table `tableId` of `outletId` a new guest link and answers its
// token; the old link stops working at once. Nothing for an unknown table.
std::optional<std::string> replaceTableLink(Db& db, std::string_view key,
                                            const std::string& outletId,
                                            const std::string& tableId);

}  // namespace edge
