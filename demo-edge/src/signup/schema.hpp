#pragma once
#include "storage/db.hpp"

namespace edge {

// Tables of public sign-up, the platform's review of new workspaces and the
// menu and table audit. Kept apart from the core schema with a version of
// their own, so they grow without renumbering the core steps.
void migrateSignup(Db& db);

}  // namespace edge
