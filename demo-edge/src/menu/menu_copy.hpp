#pragma once
#include "storage/db.hpp"

#include <string>

namespace edge {

// A price or availability changed at the outlet that received a copied
// dish becomes that outlet's own: later copies keep it.
void noteMenuOverride(Db& db, const std::string& menuItemId, bool priceChanged,
                      bool availabilityChanged);

}  // namespace edge
