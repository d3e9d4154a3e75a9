// The decided bill arithmetic, in this order:
//  1. A line's gross is its unit price (option deltas included) × quantity;
//     the subtotal is their sum.
//  2. A bill discount comes off before tax. A percent discount is
//     round-half-up(subtotal × bp / 10,000); an amount discount is at most the
//     subtotal. It is spread over the lines in proportion to their gross: each
//     line takes the floor of its share, and the paise left over go one each
//     to the lines with the largest remainders (the earlier line on a tie), so
//     the shares add up to the discount exactly and each rate's taxable value
//     drops by exactly its lines' shares.
//  3. Without GST the discounted subtotal is the taxable value and there is no
//     tax. With GST, per rate (rates in the order their first line appears):
//     prices exclusive of tax: taxable = the rate's discounted line amounts,
//       tax = round-half-up(taxable × rate_bp / 10,000);
//     prices inclusive of tax: G = the rate's discounted line amounts holds the
//       tax, taxable = round-half-up(G × 10,000 / (10,000 + rate_bp)),
//       tax = G − taxable.
//     Either way CGST = round-half-up(tax / 2) and SGST = tax − CGST.
//  4. Service charge = round-half-up(discounted subtotal × bp / 10,000), 0 when
//     waived. With GST it is taxed at the snapshotted default rate (0 without
//     one) as its own taxable row, the same way as the prices: on top of it
//     when prices exclude tax; when they include tax, the charge holds its tax
//     (taxable = round-half-up(charge × 10,000 / (10,000 + rate_bp))), so a
//     printed bill adds up either way.
//  5. Total before rounding = taxable + all tax + the service charge's part
//     not already counted (the whole charge without GST or with exclusive
//     prices, its taxable value with inclusive prices); that is, the
//     discounted subtotal + the service charge + any tax on top. The total is
//     rounded to the nearest step, halves up; round-off = total − total
//     before rounding (signed).
#include "billing/bill.hpp"

#include <algorithm>
#include <numeric>

namespace edge {

std::int64_t roundHalfUp(__int128 numerator, __int128 denominator) {
    return static_cast<std::int64_t>((2 * numerator + denominator) / (2 * denominator));
}

std::int64_t proportion(std::int64_t amount, std::int64_t part, std::int64_t whole) {
    if (whole <= 0) return 0;
    return roundHalfUp(static_cast<__int128>(amount) * part, whole);
}

namespace {

std::vector<std::int64_t> spread(std::int64_t discount, const std::vector<BillLine>& lines,
                                 std::int64_t subtotal) {
    std::vector<std::int64_t> shares(lines.size(), 0);
    if (discount <= 0 || subtotal <= 0) return shares;
    std::vector<__int128> remainders(lines.size(), 0);
    std::int64_t given = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        __int128 exact = static_cast<__int128>(discount) * lines[i].grossMinor;
        shares[i] = static_cast<std::int64_t>(exact / subtotal);
        remainders[i] = exact % subtotal;
        given += shares[i];
    }
    std::vector<std::size_t> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
    for (std::size_t k = 0; given < discount && k < order.size(); ++k, ++given) ++shares[order[k]];
    return shares;
}

TaxRow split(std::int64_t rateBp, std::int64_t taxable, std::int64_t tax) {
    std::int64_t cgst = roundHalfUp(tax, 2);
    return {rateBp, taxable, tax, cgst, tax - cgst};
}

}  // namespace

Bill computeBill(const BillInput& in) {
    Bill b;
    for (const auto& l : in.lines) b.subtotalMinor += l.grossMinor;

    if (in.discountKind == "percent")
        b.discountMinor =
            roundHalfUp(static_cast<__int128>(b.subtotalMinor) * in.discountValue, 10'000);
    else if (in.discountKind == "amount")
        b.discountMinor = in.discountValue;
    b.discountMinor = std::clamp<std::int64_t>(b.discountMinor, 0, b.subtotalMinor);
    b.lineDiscounts = spread(b.discountMinor, in.lines, b.subtotalMinor);
    std::int64_t discounted = b.subtotalMinor - b.discountMinor;

    if (!in.gst) {
        b.taxableMinor = discounted;
    } else {
        std::vector<std::pair<std::int64_t, std::int64_t>> perRate;  // rate, discounted amount
        for (std::size_t i = 0; i < in.lines.size(); ++i) {
            std::int64_t amount = in.lines[i].grossMinor - b.lineDiscounts[i];
            auto it = std::find_if(perRate.begin(), perRate.end(),
                                   [&](const auto& r) { return r.first == in.lines[i].rateBp; });
            if (it == perRate.end())
                perRate.emplace_back(in.lines[i].rateBp, amount);
            else
                it->second += amount;
        }
        for (const auto& [rate, amount] : perRate) {
            std::int64_t taxable = amount, tax = 0;
            if (in.pricesIncludeTax) {
                taxable = roundHalfUp(static_cast<__int128>(amount) * 10'000, 10'000 + rate);
                tax = amount - taxable;
            } else {
                tax = roundHalfUp(static_cast<__int128>(amount) * rate, 10'000);
            }
            b.taxRows.push_back(split(rate, taxable, tax));
            b.taxableMinor += taxable;
            b.taxMinor += tax;
        }
    }

    if (!in.serviceChargeWaived && in.serviceChargeBp > 0)
        b.serviceChargeMinor =
            roundHalfUp(static_cast<__int128>(discounted) * in.serviceChargeBp, 10'000);
    std::int64_t onTop = 0;  // tax added to the prices and the charge
    if (in.gst && !in.pricesIncludeTax) onTop = b.taxMinor;
    if (in.gst && b.serviceChargeMinor > 0) {
        std::int64_t taxable = b.serviceChargeMinor, tax = 0;
        if (in.pricesIncludeTax) {
            taxable = roundHalfUp(static_cast<__int128>(b.serviceChargeMinor) * 10'000,
                                  10'000 + in.serviceTaxBp);
            tax = b.serviceChargeMinor - taxable;
        } else {
            tax =
                roundHalfUp(static_cast<__int128>(b.serviceChargeMinor) * in.serviceTaxBp, 10'000);
            onTop += tax;
        }
        TaxRow row = split(in.serviceTaxBp, taxable, tax);
        row.serviceCharge = true;
        b.taxRows.push_back(row);
        b.taxMinor += tax;
    }

    std::int64_t before = discounted + b.serviceChargeMinor + onTop;
    b.totalMinor = before;
    if (in.roundToMinor > 0) b.totalMinor = roundHalfUp(before, in.roundToMinor) * in.roundToMinor;
    b.roundOffMinor = b.totalMinor - before;
    return b;
}

}  // namespace edge
