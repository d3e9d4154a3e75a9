#pragma once
// The sales of one outlet-day in the outlet's own time zone, computed once
// for the daily report and for the consolidated report across outlets, so
// the two always agree to the paisa.
#include "billing/bill.hpp"
#include "storage/db.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace edge {

struct CountedAmount {
    std::int64_t count = 0;
    std::int64_t amount = 0;
};

struct ItemSales {
    std::int64_t quantity = 0;
    std::int64_t total = 0;
};

// Supplies through a delivery platform, which pays their GST: the outlet
// reports them apart from its own taxable supplies.
struct PlatformSupply {
    std::string name, gstin;
    std::int64_t count = 0;
    std::int64_t valueMinor = 0;
};

struct DayFigures {
    std::int64_t gross = 0, paid = 0, due = 0, orders = 0, open = 0, tax = 0, discount = 0;
    std::int64_t refunds = 0, refundCount = 0, voidedLines = 0, voidedLineMinor = 0,
                 voidedPayments = 0;
    std::int64_t serviceCharge = 0;
    std::vector<std::pair<std::string, CountedAmount>> bySource,
        byMethod;                                                  // in order of first appearance
    std::vector<std::pair<std::string, CountedAmount>> byService;  // see serviceOf
    std::map<std::int64_t, TaxRow> byRate;
    std::map<std::string, ItemSales> items;  // every dish sold, by name

    // Tax invoices: `tax` and `byRate` are the tax of the day's invoices;
    // credit notes issued that day reverse theirs, whatever day their
    // invoice was.
    std::int64_t taxOnPaid = 0;  // of `tax`, on bills settled in full
    std::int64_t taxReversed = 0;
    std::map<std::int64_t, TaxRow> reversedByRate;
    std::vector<std::string> cancelledInvoices;    // numbers kept by the day's cancelled orders
    std::vector<PlatformSupply> platformSupplies;  // by platform, in order of first appearance

    std::int64_t netCollected() const { return paid - refunds; }
    std::int64_t netTax() const { return tax - taxReversed; }
    std::int64_t netTaxOnPaid() const { return taxOnPaid - taxReversed; }
};

// Figures of orders placed on `date` ("YYYY-MM-DD", a real calendar day) at
// the outlet, cancelled tickets excluded; nothing for a malformed date.
std::optional<DayFigures> outletDayFigures(Db& db, const std::string& outletId,
                                           const std::string& date);

// The ten best-selling dishes of `items` (by name; anything with `quantity`
// and `total`): most sold first, then most taken.
template <class Sales>
std::vector<std::pair<std::string, Sales>> topTen(const std::map<std::string, Sales>& items) {
    std::vector<std::pair<std::string, Sales>> ranked(items.begin(), items.end());
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.second.quantity != b.second.quantity ? a.second.quantity > b.second.quantity
                                                      : a.second.total > b.second.total;
    });
    if (ranked.size() > 10) ranked.resize(10);
    return ranked;
}

// How an order was served, from the point its token was issued at (empty
// for a table order): "dine_in", "counter", "kiosk" or the delivery channel.
std::string serviceOf(const std::string& tokenPoint);

// Whether `date` is "YYYY-MM-DD" naming a real calendar day.
bool calendarDate(const std::string& date);

}  // namespace edge
