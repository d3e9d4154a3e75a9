// Demo history for two outlets: the second trades from a copy of the first
// outlet's menu with two prices of its own, and both have a week of settled
// orders before yesterday, so the overview has something to compare while
// today's figures stay untouched.
#include "outlets/outlets.hpp"

#include "core/clock.hpp"

#include <array>

namespace edge {
namespace {

constexpr const char* kFirst = "out_indiranagar";
constexpr const char* kSecond = "out_koramangala";

struct Dish {
    std::string id, name, station;
    std::int64_t price = 0;
};

// Sorts by menu position with the id as tie-break, so the two outlets' lists line up index by
// index. The pairing of copies with their sources further down rests on that order.
std::vector<Dish> dishes(Db& db, const char* outletId) {
    auto s = db.prepare(
                   "SELECT id, name, station_id, price_minor FROM menu_items WHERE outlet_id = ? "
                   "ORDER BY position, id")
                 .with(outletId);
    std::vector<Dish> out;
    while (s.step()) out.push_back({s.text(0), s.text(1), s.text(2), s.integer(3)});
    return out;
}

}  // namespace

void seedOutletHistory(Db& db) {
    Transaction tx(db);
    // Tax invoices print the supplier's address.
    auto address = db.prepare("UPDATE outlets SET address = ? WHERE id = ? AND address = ''");
    address.with("12, 100 Feet Road, Indiranagar, Bengaluru 560038", kFirst).run();
    address.reset();
    address.with("47, 80 Feet Road, Koramangala 4th Block, Bengaluru 560034", kSecond).run();
    auto first = dishes(db, kFirst);
    auto second = dishes(db, kSecond);
    // Dishes are paired by index, so both lists must be equally long. An empty menu has to stop
    // here too, since next(menu->size()) would then take a remainder by zero.
    if (first.empty() || first.size() != second.size()) return;

    auto link = db.prepare(
        "INSERT OR IGNORE INTO menu_copy_links (menu_item_id, source_item_id, price_overridden) "
        "VALUES (?, ?, ?)");
    auto price = db.prepare("UPDATE menu_items SET price_minor = ? WHERE id = ?");
    // The second outlet charges a little more for its two busiest starters and mains.
    constexpr std::array<std::pair<std::size_t, std::int64_t>, 2> kOwnPrices{
        {{0, 2000}, {7, 2000}}};
    for (std::size_t n = 0; n < second.size(); ++n) {
        bool own = false;
        for (auto [at, extra] : kOwnPrices)
            if (at == n) {
                own = true;
                // Raises the price in memory along with the row, so that the orders built below
                // bill the new amount. With the demo menu, index 0 is Paneer Tikka, 32000 to
                // 34000, and index 7 is Butter Chicken, 42000 to 44000.
                second[n].price += extra;
                price.reset();
                price.with(second[n].price, second[n].id).run();
            }
        link.reset();
        link.with(second[n].id, first[n].id, own).run();
    }

    auto order = db.prepare(
        "INSERT INTO orders (id, outlet_id, number, table_id, table_label, source, status, "
        "payment_status, notes,"
        " guest_name, version, created_at, updated_at, subtotal_minor, total_minor, paid_minor, "
        "created_by)"
        " VALUES (?, ?, ?, '', 'Counter', 'counter', 'served', 'paid', '', '', 3, ?, ?, ?, ?, ?, "
        "'usr_cashier')");
    auto line = db.prepare(
        "INSERT INTO order_items (id, order_id, position, menu_item_id, name, quantity, notes, "
        "unit_price_minor,"
        " total_minor, station_id, station_name) VALUES (?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?)");
    auto payment = db.prepare(
        "INSERT INTO payments (id, order_id, method, amount_minor, tendered_minor, change_minor, "
        "created_at, created_by)"
        " VALUES (?, ?, ?, ?, ?, 0, ?, 'usr_cashier')");
    constexpr std::array<const char*, 3> kMethods{"cash", "card", "upi"};
    constexpr std::int64_t kDay = 86'400'000;
    // Integer division drops the time of day, which leaves midnight UTC, not midnight in India.
    std::int64_t today = nowMillis() / kDay * kDay;
    std::uint32_t mix = 2'463'534'242u;  // xorshift: the same week on every start
    // Returns 0 to bound - 1 and advances the shared state. Neither bound nor the start value may
    // be zero, as xorshift never leaves zero. An added or moved call changes the draws that follow
    // it.
    auto next = [&mix](std::uint32_t bound) {
        mix ^= mix << 13;
        mix ^= mix >> 17;
        mix ^= mix << 5;
        return mix % bound;
    };
    // busy is the lowest number of orders a day: with next(3) on top, the first outlet gets 6 to 8
    // and the second 4 to 6.
    for (const auto& [outletId, menu, busy] :
         {std::tuple{kFirst, &first, 6u}, std::tuple{kSecond, &second, 4u}}) {
        // Runs on across the days, so an outlet's order numbers start at 101 and rise with the
        // date.
        int number = 100;
        for (int daysAgo = 8; daysAgo >= 2; --daysAgo) {
            std::uint32_t orders = busy + next(3);
            // k spreads the orders evenly over nine hours and next(40) adds up to 39 minutes. Of
            // six orders the last, k = 5, falls 7.5 hours after noon, so between 19:30 and 20:09.
            // With at most eight orders a day the slots are at least 67.5 minutes apart, so times
            // rise with k.
            for (std::uint32_t k = 0; k < orders; ++k) {
                // Between noon and nine in the evening in India, on that UTC day.
                std::int64_t at = today - daysAgo * kDay + (6 * 60 + 30) * 60'000 +
                                  k * 9 * 3'600'000 / orders + next(40) * 60'000;
                std::string when = isoFromMillis(at);
                std::string id =
                    std::string("ord_hist_") + outletId + "_" + std::to_string(++number);
                std::int64_t total = 0;
                std::uint32_t lines = 1 + next(3);
                // The lines are drawn before anything is written because the order row already
                // needs their total. The pointers stay valid as the menu vectors no longer change
                // size.
                std::vector<std::pair<const Dish*, std::int64_t>> picked;
                for (std::uint32_t l = 0; l < lines; ++l) {
                    const Dish& d = (*menu)[next(static_cast<std::uint32_t>(menu->size()))];
                    std::int64_t quantity = 1 + next(2);
                    picked.emplace_back(&d, quantity);
                    total += d.price * quantity;
                }
                // No tax or discount is applied: subtotal, total and paid amount are the same sum.
                order.reset();
                order.with(id, outletId, std::to_string(number), when, when, total, total, total)
                    .run();
                for (std::size_t l = 0; l < picked.size(); ++l) {
                    const auto& [d, quantity] = picked[l];
                    line.reset();
                    line.with(id + "_" + std::to_string(l), id, static_cast<std::int64_t>(l), d->id,
                              d->name, quantity, d->price, d->price * quantity, d->station,
                              d->station == "bar"       ? "Bar"
                              : d->station == "tandoor" ? "Tandoor"
                                                        : "Kitchen")
                        .run();
                }
                payment.reset();
                payment.with("pay_" + id, id, kMethods[next(3)], total, total, when).run();
            }
        }
    }
    tx.commit();
}

}  // namespace edge
