/*
 * Answers two questions about a user straight from the database: whether they are an active
 * platform operator, and whether their workspace's sign-up status keeps them out. Neither function
 * writes or keeps state. Sign-in asks for the admission check after the password has passed, and
 * the session record carries the operator flag.
 */
#include "accounts/admission.hpp"

namespace edge {

bool isPlatformOperator(Db& db, const std::string& userId) {
    auto s = db.prepare(
                   "SELECT 1 FROM platform_operators p JOIN users u ON u.id = p.user_id"
                   " WHERE p.user_id = ? AND u.active = 1")
                 .with(userId);
    return s.step();
}

std::optional<ApiError> workspaceAdmission(Db& db, const std::string& userId) {
    auto s = db.prepare(
                   "SELECT s.status FROM signup_workspaces s JOIN users u ON u.tenant_id = "
                   "s.tenant_id WHERE u.id = ?")
                 .with(userId);
    // A workspace without a sign-up row is admitted just like an active one. After this, a status
    // other than pending_approval gets the suspended answer, so a newly added status would lock
    // its members out.
    if (!s.step() || s.text(0) == "active") return std::nullopt;
    if (s.text(0) == "pending_approval")
        return ApiError{403, "workspace_pending_approval",
                        "This workspace is waiting for approval. We will email you as soon as it "
                        "is ready to use."};
    return ApiError{403, "workspace_suspended",
                    "This workspace is suspended. Contact support to restore access."};
}

}  // namespace edge
