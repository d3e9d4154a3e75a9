#pragma once
// The bill of one order, computed from what the order snapshotted when it was
// taken. Integer arithmetic only; every rounding is written down in bill.cpp.
#include <cstdint>
#include <string>
#include <vector>

namespace edge {

struct BillLine {
    std::int64_t grossMinor = 0;  // unit price (options included) × quantity
    std::int64_t rateBp = 0;      // the line's GST rate; ignored without GST
};

struct BillInput {
    std::vector<BillLine> lines;
    bool gst = false;
    bool pricesIncludeTax = false;
    std::string discountKind;        // "", "percent" or "amount"
    std::int64_t discountValue = 0;  // basis points or minor units
    std::int64_t serviceChargeBp = 0;
    bool serviceChargeWaived = false;
    std::int64_t serviceTaxBp = 0;  // the rate the service charge is taxed at with GST
    std::int64_t roundToMinor = 0;  // 0 = no rounding
};

struct TaxRow {
    std::int64_t rateBp = 0;
    std::int64_t taxableMinor = 0;
    std::int64_t taxMinor = 0;
    std::int64_t cgstMinor = 0;
    std::int64_t sgstMinor = 0;
};

struct Bill {
    std::int64_t subtotalMinor = 0;  // sum of the lines' gross
    std::int64_t discountMinor = 0;
    std::vector<std::int64_t> lineDiscounts;  // the discount's share of each line
    // The sum of the rows' taxable values, the service charge's included (the
    // discounted subtotal without GST).
    std::int64_t taxableMinor = 0;
    std::int64_t itemsTaxableMinor = 0;  // the dishes' share of it
    std::vector<TaxRow> taxRows;         // one per rate, in the order its first line appears
    std::int64_t taxMinor = 0;           // all tax, the service charge's included
    std::int64_t serviceChargeMinor = 0;
    std::int64_t roundOffMinor = 0;  // signed
    std::int64_t totalMinor = 0;
};

// Rounds numerator / denominator to the nearest integer, halves up; both >= 0.
std::int64_t roundHalfUp(__int128 numerator, __int128 denominator);

Bill computeBill(const BillInput& in);

// The part of `amount` that falls to `part` of `whole`, rounded halves up;
// 0 when the whole is 0.
std::int64_t proportion(std::int64_t amount, std::int64_t part, std::int64_t whole);

// `amount` spread over `weights` in proportion, largest remainders taking the
// paise left over, so the shares add up to it exactly.
std::vector<std::int64_t> spreadByWeight(std::int64_t amount,
                                         const std::vector<std::int64_t>& weights);

}  // namespace edge
