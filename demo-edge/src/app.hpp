#pragma once
// The edge without its transport: request in, JSON answer out. Checks the
// session, role and outlet of every staff request, runs each request in one
// SQLite transaction and keeps commands idempotent.
#include "api.hpp"
#include "config.hpp"
#include "db.hpp"
#include "faults.hpp"
#include "lease.hpp"
#include "router.hpp"
#include "seed.hpp"

#include <memory>
#include <string>
#include <vector>

namespace edge {

class App;

// The signed-in staff member behind a request.
struct Staff {
  std::string userId;
  std::string tenantId;
  std::string role;
  std::string outletId;  // the checked X-Outlet-ID; empty for session-level routes
  std::string tokenHash;
};

struct Context {
  App& app;
  Db& db;
  const ApiRequest& req;
  const PathParams& params;
  Staff staff;
  json::object body;
};

enum class Access {
  Public,   // no credentials
  Session,  // a valid session; no outlet
  Outlet,   // a valid session, an allowed role and one of its outlets in X-Outlet-ID
};

using HandlerFn = ApiResult<json::value> (*)(Context&);

struct Route {
  Access access = Access::Outlet;
  std::vector<std::string> roles;  // empty = every role
  bool command = false;            // writes: locked transaction, Idempotency-Key honoured
  HandlerFn handler = nullptr;
};

using Routes = Router<Route>;

// Every role, and the front-of-house roles (all but kitchen).
extern const std::vector<std::string> kAllRoles;
extern const std::vector<std::string> kFrontRoles;
extern const std::vector<std::string> kCashRoles;  // owner, manager, cashier

class App {
 public:
  explicit App(Config config);
  ~App();

  ApiResponse handle(const ApiRequest& request);

  const Config& config() const { return config_; }
  // Key of the link capabilities (kiosk, board, tracking).
  const std::string& capabilityKey() const { return capabilityKey_; }
  Faults& faults() { return faults_; }
  Lease* lease() { return lease_.get(); }
  // Accounts created at this start (empty when the data existed already).
  const std::vector<DemoAccount>& seededAccounts() const { return seeded_; }
  // One connection per server thread; SQLite arbitrates between them.
  Db& db();

 private:
  ApiResponse dispatch(const ApiRequest& request);
  ApiResponse faultControl(const ApiRequest& request);

  Config config_;
  std::string capabilityKey_;
  std::string dbPath_;
  Routes routes_;
  Faults faults_;
  std::unique_ptr<Lease> lease_;
  std::vector<DemoAccount> seeded_;
};

void addSystemRoutes(Routes& routes);
void addAuthRoutes(Routes& routes);
void addCatalogRoutes(Routes& routes);
void addOrderRoutes(Routes& routes);
void addWorkspaceRoutes(Routes& routes);
void addKitchenRoutes(Routes& routes);
void addOptionGroupRoutes(Routes& routes);
void addTableQrRoutes(Routes& routes);
void addServiceRoutes(Routes& routes);
void addPublicRoutes(Routes& routes);
void addStaffRoutes(Routes& routes);

}  // namespace edge
