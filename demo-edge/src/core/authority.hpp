#pragma once
#include "core/app.hpp"

namespace edge {

// GET /authority: which node this is and what it can do.
void addAuthorityRoutes(Routes& routes);

}  // namespace edge
