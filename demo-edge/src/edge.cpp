// The edge put together: every domain's schema steps and demo data, in the
// order they build on each other, every domain's routes, and the answers
// outside /api/v1. Nothing below this file knows the whole list.
#include "core/app.hpp"

#include "core/retention.hpp"
#include "accounts/routes.hpp"
#include "billing/gst_schema.hpp"
#include "billing/invoicing.hpp"
#include "billing/routes.hpp"
#include "channels/callbacks.hpp"
#include "channels/channels.hpp"
#include "channels/routes.hpp"
#include "core/authority.hpp"
#include "core/capability.hpp"
#include "core/idempotency.hpp"
#include "http/pages.hpp"
#include "insights/insights.hpp"
#include "insights/routes.hpp"
#include "insights/schema.hpp"
#include "menu/schema.hpp"
#include "kitchen/routes.hpp"
#include "menu/routes.hpp"
#include "menu/workspace.hpp"
#include "orders/routes.hpp"
#include "orders/schema.hpp"
#include "orders/service_points.hpp"
#include "outlets/outlets.hpp"
#include "outlets/routes.hpp"
#include "outlets/schema.hpp"
#include "reports/routes.hpp"
#include "seeds/seed.hpp"
#include "signup/mail_outbox.hpp"
#include "signup/routes.hpp"
#include "signup/schema.hpp"
#include "signup/signup.hpp"
#include "stock/routes.hpp"
#include "stock/schema.hpp"
#include "stock/stock.hpp"
#include "storage/data_folder.hpp"
#include "storage/schema.hpp"
#include "tables/routes.hpp"
#include "tables/table_link.hpp"

#include <filesystem>

namespace edge {

// Hashing may take all but one server thread, so one is always left for the tills.
App::App(Config config)
    : config_(std::move(config)), loginLimits_(std::max(1, config_.threads - 1)) {
    // Comes first because the key files and the database below live in this folder.
    secureDataFolder(config_.dataDir);
    capabilityKey_ = loadCapabilityKey(config_.dataDir);
    answerKey_ = loadKeyFile(config_.dataDir, "stored-answers.key");
    dbPath_ = (std::filesystem::path(config_.dataDir) / "edge.sqlite").string();
    {
        Db& first = db();
        migrate(first, capabilityKey_);
        migrateMenu(first);
        migrateOrders(first);
        // The switch for the demo data that follows: when seeded_ comes back empty, the steps
        // guarded by it are skipped.
        seeded_ = seedDemo(first, capabilityKey_, config_.demoPassword);
        // The menu size is used only in a start that seeds, so changing it later does not alter an
        // existing menu.
        if (!seeded_.empty()) seedMenuOptions(first, config_.menuSize);
        // From here schema steps and seeds alternate, each seed after the tables it fills. A new
        // pair has to keep that order.
        migrateStock(first);
        if (!seeded_.empty()) seedStock(first);
        migrateInsights(first);
        if (!seeded_.empty()) seedInsightHistory(first);
        // This and seedBilling are not guarded by seeded_, so they run at every start and meet
        // databases that already hold their rows.
        seedServicePoints(first, capabilityKey_);
        seedBilling(first);
        migrateOutlets(first);
        migrateGstDocuments(first);
        if (!seeded_.empty()) seedOutletHistory(first);
        migrateSignup(first);
        // Also runs at every start, whether or not demo data was seeded.
        operator_ = seedPlatformOperator(first, config_.demoPassword);
        migrateChannels(first);
        if (!seeded_.empty()) seedChannelOptionDefaults(first);
        migrateMailOutbox(first);
        migrateRetention(first);
        migrateTableLinks(first);
        // Left until the schema steps are done, with the key loaded at the top.
        sealStoredAnswers(first, answerKey_);
    }
    // All domains fill the same table, so a new domain needs its line here as well as its schema
    // step above.
    addAuthorityRoutes(routes_);
    addAccountRoutes(routes_);
    addSignupRoutes(routes_);
    addMenuRoutes(routes_);
    addTableRoutes(routes_);
    addOrderRoutes(routes_);
    addKitchenRoutes(routes_);
    addBillingRoutes(routes_);
    addReportRoutes(routes_);
    addStockRoutes(routes_);
    addOutletRoutes(routes_);
    addInsightRoutes(routes_);
    addChannelRoutes(routes_);
    // Answers outside /api/v1, tried in this order.
    outside_.push_back([](App& app, const ApiRequest& r) { return servePhoto(app.config(), r); });
    outside_.push_back([](App& app, const ApiRequest& r) { return servePage(app.config(), r); });
    outside_.push_back([](App& app, const ApiRequest& r) -> std::optional<ApiResponse> {
        // An empty answer means the path is not for this handler. Photos and pages are asked
        // before this one.
        if (!r.path.starts_with("/hooks/")) return std::nullopt;
        return serveWebhook(app, r);
    });
    // Stays null outside replicated mode, so code using the lease has to check for that.
    if (config_.replicated()) lease_ = std::make_unique<Lease>(config_, dbPath_);
    // Each key is loaded before the worker created after it, because the workers are handed this
    // App while its constructor is still running.
    channelKey_ = loadKeyFile(config_.dataDir, "channel-secrets.key");
    callbacks_ = std::make_unique<CallbackWorker>(*this, dbPath_);
    mailKey_ = loadKeyFile(config_.dataDir, "mail-outbox.key");
    mail_ = std::make_unique<MailWorker>(*this, dbPath_);
    // Its thread starts pruning at once, so the tables must already exist by now.
    housekeeper_ = std::make_unique<Housekeeper>(*this, dbPath_, config_.pruneIntervalMs);
}

// Defined here, where the types held by unique_ptr are complete, as deleting them requires.
App::~App() = default;

}  // namespace edge
