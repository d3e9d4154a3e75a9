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
//  3. Service charge = round-half-up(discounted subtotal × bp / 10,000), 0 when
//     waived.
//  4. Without GST the discounted subtotal is the taxable value and there is no
//     tax. With GST, per rate (rates in the order their first line appears):
//     the rate's amount is its discounted line amounts, and the service charge
//     joins the amount of the snapshotted default rate (0 without one), so a
//     rate is one row whose tax is its taxable value at that rate;
//     prices exclusive of tax: taxable = the rate's amount,
//       tax = round-half-up(taxable × rate_bp / 10,000);
//     prices inclusive of tax: G = the rate's amount holds the tax (the charge
//       holds its tax the same way), taxable = round-half-up(G × 10,000 /
//       (10,000 + rate_bp)), tax = G − taxable.
//     Either way CGST = round-half-up(tax / 2) and SGST = tax − CGST.
//  5. Total before rounding = the discounted subtotal + the service charge +
//     the tax when prices exclude it. The total is rounded to the nearest
//     step, halves up; round-off = total − total before rounding (signed).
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

using RateAmounts = std::vector<std::pair<std::int64_t, std::int64_t>>;  // rate, amount

void addTo(RateAmounts& perRate, std::int64_t rate, std::int64_t amount) {
    auto it = std::find_if(perRate.begin(), perRate.end(),
                           [&](const auto& r) { return r.first == rate; });
    if (it == perRate.end())
        perRate.emplace_back(rate, amount);
    else
        it->second += amount;
}

// The discounted line amounts per rate, the service charge in its rate's.
RateAmounts amountsByRate(const BillInput& in, const Bill& b) {
    RateAmounts perRate;
    for (std::size_t i = 0; i < in.lines.size(); ++i)
        addTo(perRate, in.lines[i].rateBp, in.lines[i].grossMinor - b.lineDiscounts[i]);
    if (b.serviceChargeMinor > 0) addTo(perRate, in.serviceTaxBp, b.serviceChargeMinor);
    return perRate;
}

std::int64_t taxableOf(std::int64_t amount, std::int64_t rate, bool inclusive) {
    return inclusive ? roundHalfUp(static_cast<__int128>(amount) * 10'000, 10'000 + rate) : amount;
}

std::vector<TaxRow> taxByRate(const RateAmounts& perRate, bool inclusive) {
    std::vector<TaxRow> rows;
    for (const auto& [rate, amount] : perRate) {
        std::int64_t taxable = taxableOf(amount, rate, inclusive);
        std::int64_t tax = inclusive ? amount - taxable
                                     : roundHalfUp(static_cast<__int128>(amount) * rate, 10'000);
        rows.push_back(split(rate, taxable, tax));
    }
    return rows;
}

// The taxable value of the dishes alone, as if there were no service charge.
std::int64_t itemsTaxable(const BillInput& in, const Bill& b) {
    Bill withoutCharge = b;
    withoutCharge.serviceChargeMinor = 0;
    std::int64_t taxable = 0;
    for (const auto& [rate, amount] : amountsByRate(in, withoutCharge))
        taxable += taxableOf(amount, rate, in.pricesIncludeTax);
    return taxable;
}

}  // namespace

std::vector<std::int64_t> spreadByWeight(std::int64_t amount,
                                         const std::vector<std::int64_t>& weights) {
    std::vector<BillLine> lines;
    std::int64_t whole = 0;
    for (auto w : weights) {
        lines.push_back({w, 0});
        whole += w;
    }
    return spread(amount, lines, whole);
}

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

    if (!in.serviceChargeWaived && in.serviceChargeBp > 0)
        b.serviceChargeMinor =
            roundHalfUp(static_cast<__int128>(discounted) * in.serviceChargeBp, 10'000);

    if (!in.gst) {
        b.taxableMinor = discounted;
        b.itemsTaxableMinor = discounted;
    } else {
        b.taxRows = taxByRate(amountsByRate(in, b), in.pricesIncludeTax);
        for (const auto& row : b.taxRows) {
            b.taxableMinor += row.taxableMinor;
            b.taxMinor += row.taxMinor;
        }
        b.itemsTaxableMinor = itemsTaxable(in, b);
    }
    std::int64_t onTop = in.gst && !in.pricesIncludeTax ? b.taxMinor : 0;

    std::int64_t before = discounted + b.serviceChargeMinor + onTop;
    b.totalMinor = before;
    if (in.roundToMinor > 0) b.totalMinor = roundHalfUp(before, in.roundToMinor) * in.roundToMinor;
    b.roundOffMinor = b.totalMinor - before;
    return b;
}

}  // namespace edge
