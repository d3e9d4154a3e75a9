/*
 * Adds up waste records in one pass, then builds a ranked line for each ingredient with waste
 * inside the window. The recent sums that drive forecast and trend are kept apart from the window
 * totals, so a short window still gets both. Times are compared as text, which requires all of
 * them to share one ISO format.
 */
#include "insights/wastage.hpp"

#include "billing/bill.hpp"
#include "core/body.hpp"
#include "insights/food_cost.hpp"
#include "insights/insights.hpp"

#include <algorithm>

namespace edge {

std::string reasonGroup(const std::string& reason) {
    auto colon = reason.find(':');
    // ": milk" has an empty label and so becomes other, as does a long sentence that happens to
    // contain a colon.
    std::string label = colon == std::string::npos ? "" : trim(reason.substr(0, colon));
    if (label.empty() || codePoints(label) > 40) return "other";
    return label;
}

Wastage wastageOf(const WasteWindow& window, const std::vector<WasteIngredient>& ingredients,
                  const std::vector<WasteRecord>& records) {
    std::map<std::string, const WasteIngredient*> byId;
    for (const auto& i : ingredients) byId[i.id] = &i;
    // micros and value cover the window; the other three cover the last fourteen days.
    struct Tally {
        std::int64_t micros = 0, value = 0, recent = 0, lastWeek = 0, weekBefore = 0;
    };
    std::map<std::string, Tally> tallies;
    Wastage out;
    out.dailyMinor.assign(window.dayStarts.size(), 0);
    for (const auto& r : records) {
        auto found = byId.find(r.ingredientId);
        if (found == byId.end()) continue;
        const WasteIngredient& i = *found->second;
        Tally& t = tallies[i.id];
        if (r.at >= window.recentFrom) t.recent += r.micros;
        if (r.at >= window.weekFrom)
            t.lastWeek += r.micros;
        else if (r.at >= window.recentFrom)
            t.weekBefore += r.micros;
        // Older records have already fed the recent sums but must not reach the totals. This check
        // also keeps the day index below from going negative.
        if (window.dayStarts.empty() || r.at < window.dayStarts.front()) continue;
        // One rounded value feeds every total, so the days and the reasons add up to totalMinor.
        std::int64_t value = stockValueMinor(r.micros, i.costMinor, i.baseUnit);
        // Finds the first later day start and steps back one, so a record exactly at a start
        // belongs to that new day.
        auto day = std::upper_bound(window.dayStarts.begin(), window.dayStarts.end(), r.at) -
                   window.dayStarts.begin() - 1;
        out.dailyMinor[static_cast<std::size_t>(day)] += value;
        out.totalMinor += value;
        out.reasonsMinor[reasonGroup(r.reason)] += value;
        t.micros += r.micros;
        t.value += value;
    }

    for (const auto& i : ingredients) {
        auto found = tallies.find(i.id);
        if (found == tallies.end() || found->second.micros == 0) continue;
        const Tally& t = found->second;
        // The next week at the daily average of the last fourteen days.
        std::int64_t forecast = roundHalfUp(static_cast<__int128>(t.recent) * 7, 14);
        // Trend needs a change of more than a fifth: after 10 the week before, 13 is rising, 7 is
        // falling, and 8 or 12 is steady. After a week of none, any waste is rising.
        IngredientWaste w{.name = i.name,
                          .baseUnit = i.baseUnit,
                          .micros = t.micros,
                          .valueMinor = t.value,
                          .shareOfUseBp = shareBp(t.micros, t.micros + i.usedMicros),
                          .forecastMicros = forecast,
                          .forecastMinor = stockValueMinor(forecast, i.costMinor, i.baseUnit),
                          .trend = t.lastWeek * 5 > t.weekBefore * 6   ? "rising"
                                   : t.lastWeek * 5 < t.weekBefore * 4 ? "falling"
                                                                       : "steady"};
        out.forecastMinor += w.forecastMinor;
        out.ingredients.push_back(std::move(w));
    }
    // Ingredients of equal value keep their input order.
    std::stable_sort(out.ingredients.begin(), out.ingredients.end(),
                     [](const IngredientWaste& a, const IngredientWaste& b) {
                         return a.valueMinor > b.valueMinor;
                     });
    return out;
}

}  // namespace edge
