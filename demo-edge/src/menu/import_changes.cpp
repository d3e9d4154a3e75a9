/*
 * Compares two states of a dish as display text and lists the fields that differ, then picks from
 * that list the ones that would be emptied. Both sides pass through the same formatting first, so
 * a difference counts only if it shows in the text.
 */
#include "menu/import_changes.hpp"

#include "menu/menu_csv.hpp"

namespace edge {

namespace {

std::string dietaryText(const std::string& dietary) {
    return dietary == "nonveg" ? "non-veg" : dietary;
}

// A missing rate becomes empty text, which is how clearingWarnings recognises a removed rate. A
// rate of 0 still ends in a percent sign and is not empty.
std::string taxText(const std::optional<std::int64_t>& bp) {
    return bp ? formatPercent(*bp) + "%" : std::string();
}

}  // namespace

std::vector<FieldChange> dishChanges(const MenuDish& before, const MenuDish& after) {
    std::vector<FieldChange> changes;
    auto note = [&](const char* field, std::string from, std::string to) {
        if (from != to) changes.push_back({field, std::move(from), std::move(to)});
    };
    note("category", before.category, after.category);
    note("name", before.name, after.name);
    note("price", formatRupees(before.price), formatRupees(after.price));
    note("dietary", dietaryText(before.dietary), dietaryText(after.dietary));
    note("description", before.description, after.description);
    note("available", before.available ? "yes" : "no", after.available ? "yes" : "no");
    note("tax_rate", taxText(before.taxBp), taxText(after.taxBp));
    note("hsn_sac", before.hsn, after.hsn);
    return changes;
}

std::vector<std::string> clearingWarnings(const std::vector<FieldChange>& changes) {
    // These names must match the ones dishChanges passes to note; a renamed field would silently
    // lose its warning.
    static const std::vector<std::pair<std::string, std::string>> kGuarded = {
        {"description", "clears the description"},
        {"tax_rate", "clears the tax rate"},
        {"hsn_sac", "clears the HSN/SAC"},
    };
    std::vector<std::string> warnings;
    for (const auto& change : changes) {
        // Only text turning into nothing goes on: "Spicy" to "" warns, "Spicy" to "Hot" does not.
        if (!change.to.empty() || change.from.empty()) continue;
        for (const auto& [field, text] : kGuarded)
            if (change.field == field) warnings.push_back(text);
    }
    return warnings;
}

}  // namespace edge
