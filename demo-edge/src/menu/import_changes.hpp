#pragma once
// What a menu import would change on one dish, field by field, in the text
// the owner wrote in the file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace edge {

struct MenuDish {
    std::string id, name, category, description, dietary, hsn;
    std::int64_t price = 0;
    bool available = true;
    std::optional<std::int64_t> taxBp;
    bool retired = false;

    bool operator==(const MenuDish&) const = default;
};

struct FieldChange {
    std::string field;  // the file's column name
    std::string from, to;
};

// The fields that differ, in the file's column order; the id is not a field.
std::vector<FieldChange> dishChanges(const MenuDish& before, const MenuDish& after);

// "clears the description" for each change that empties a field the owner
// would not expect an empty cell to wipe.
std::vector<std::string> clearingWarnings(const std::vector<FieldChange>& changes);

}  // namespace edge
