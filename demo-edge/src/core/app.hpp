#pragma once
// The edge without its transport: request in, JSON answer out. Checks the
// session, role and outlet of every staff request, runs each request in one
// SQLite transaction and keeps commands idempotent.
#include "core/login_limits.hpp"
#include "core/api.hpp"
#include "core/config.hpp"
#include "storage/db.hpp"
#include "core/faults.hpp"
#include "core/lease.hpp"
#include "core/roles.hpp"
#include "core/router.hpp"
#include "core/demo_account.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace edge {

class App;
class CallbackWorker;
class Housekeeper;
class MailWorker;

// The signed-in staff member behind a request.
struct Staff {
    std::string userId;
    std::string tenantId;
    std::string role;
    std::string outletId;  // the checked X-Outlet-ID; empty for session-level routes
    std::string tokenHash;
    bool touchSession = false;  // its last use is old enough to be written again
};

// Work outside the database that must follow the transaction's fate, such as
// files: `committed` runs once the change is durable, `abandoned` when it is
// rolled back for any reason (a refusal, a thrown error, a failed commit).
struct AfterTransaction {
    std::vector<std::function<void()>> committed;
    std::vector<std::function<void()>> abandoned;

    AfterTransaction() = default;
    AfterTransaction(const AfterTransaction&) = delete;
    AfterTransaction& operator=(const AfterTransaction&) = delete;
    ~AfterTransaction() {
        if (!done_)
            for (auto& f : abandoned) f();
    }
    void commit() {
        done_ = true;
        for (auto& f : committed) f();
    }

private:
    bool done_ = false;
};

struct Context {
    App& app;
    Db& db;
    const ApiRequest& req;
    const PathParams& params;
    Staff staff;
    json::object body;
    std::string idempotencyKey;  // checked by the dispatcher; empty when none was sent
    AfterTransaction after{};
};

enum class Access {
    Public,   // no credentials
    Session,  // a valid session; no outlet
    Outlet,   // a valid session, an allowed role and one of its outlets in X-Outlet-ID
};

using HandlerFn = ApiResult<json::value> (*)(Context&);

// New sign-ups an hour from one client address, and for the whole edge.
inline constexpr std::size_t kSignupsPerClient = 20;
inline constexpr std::size_t kSignupsOverall = 100;

// Orders a minute from one table's guest link (a phone at the table), and
// from one kiosk; and the unpaid orders either may hold open at once.
inline constexpr std::size_t kTableOrdersPerMinute = 3;
inline constexpr std::size_t kKioskOrdersPerMinute = 12;
inline constexpr std::int64_t kTableOpenOrders = 3;
inline constexpr std::int64_t kKioskOpenOrders = 20;

// The largest request body a route takes unless it says otherwise.
inline constexpr std::size_t kBodyLimit = 2 * 1024 * 1024;

// One entry of a domain's route table, written with named fields.
struct Route {
    std::string_view method;
    std::string_view path;  // under /api/v1; `{name}` segments become params
    Access access = Access::Outlet;
    std::vector<std::string> roles = {};  // empty = every role (core/roles.hpp names the sets)
    bool command = false;                 // writes: locked transaction, Idempotency-Key honoured
    bool needsKey = false;  // refused without an Idempotency-Key, so a retry applies once
    HandlerFn handler = nullptr;
    std::size_t bodyLimit = kBodyLimit;
};

using Routes = Router<Route>;

class App {
public:
    explicit App(Config config);
    ~App();

    ApiResponse handle(const ApiRequest& request);
    // The largest body the route of `method` and decoded `path` accepts.
    std::size_t bodyLimit(std::string_view method, std::string_view path) const;

    const Config& config() const { return config_; }
    // Set once before serving, when the listening port is known.
    void setOwnOrigin(std::string origin) { config_.ownOrigin = std::move(origin); }
    // Key of the link capabilities (kiosk, board, tracking).
    const std::string& capabilityKey() const { return capabilityKey_; }
    // Key of the answers kept for repeated commands.
    const std::string& answerKey() const { return answerKey_; }
    Faults& faults() { return faults_; }
    LoginLimits& loginLimits() { return loginLimits_; }
    // A new sign-up from `client`: nothing when allowed (and counted), else
    // the seconds until one is.
    std::optional<int> admitSignup(const std::string& client);
    // An order from the guest link `linkId` (a table's or a kiosk's), counted
    // like admitSignup.
    std::optional<int> admitGuestOrder(const std::string& linkId, bool kiosk);
    // Key of the channels' sealed secrets, and the worker sending their callbacks.
    const std::string& channelKey() const { return channelKey_; }
    CallbackWorker& callbackWorker() { return *callbacks_; }
    // Key of the queued sign-up mail, and the worker sending it.
    const std::string& mailKey() const { return mailKey_; }
    MailWorker& mailWorker() { return *mail_; }
    Lease* lease() { return lease_.get(); }
    // Accounts created at this start (empty when the data existed already).
    const std::vector<DemoAccount>& seededAccounts() const { return seeded_; }
    // The platform operator created at this start, if any.
    const std::optional<DemoAccount>& seededOperator() const { return operator_; }
    // One connection per server thread; SQLite arbitrates between them.
    Db& db();

private:
    ApiResponse dispatch(const ApiRequest& request);
    ApiResponse faultControl(const ApiRequest& request);

    using OutsideApi = std::function<std::optional<ApiResponse>(App&, const ApiRequest&)>;

    Config config_;
    std::string capabilityKey_;
    std::string answerKey_;
    std::string dbPath_;
    Routes routes_;
    Faults faults_;
    LoginLimits loginLimits_;
    RateLimiter signupsPerClient_{kSignupsPerClient, std::chrono::hours(1)};
    RateLimiter signupsOverall_{kSignupsOverall, std::chrono::hours(1)};
    RateLimiter tableOrders_{kTableOrdersPerMinute, std::chrono::minutes(1)};
    RateLimiter kioskOrders_{kKioskOrdersPerMinute, std::chrono::minutes(1)};
    std::unique_ptr<Lease> lease_;
    std::vector<DemoAccount> seeded_;
    std::optional<DemoAccount> operator_;
    std::string channelKey_;
    std::vector<OutsideApi> outside_;  // answers outside /api/v1, made by the wiring
    std::string mailKey_;
    std::unique_ptr<CallbackWorker> callbacks_;  // last: their threads stop before the rest goes
    std::unique_ptr<MailWorker> mail_;
    std::unique_ptr<Housekeeper> housekeeper_;
};

}  // namespace edge
