#pragma once
// Delivery channels (Swiggy, Zomato and the sandbox): their settings per
// outlet, signed webhooks that place orders on the ordinary order path, and
// the outbox of signed status callbacks sent back to each platform.
#include "core/app.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace edge {

inline constexpr const char* kEventIdHeader = "X-Tabrix-Event-Id";
inline constexpr const char* kTimestampHeader = "X-Tabrix-Timestamp";
inline constexpr const char* kSignatureHeader = "X-Tabrix-Signature";
inline constexpr const char* kSignatureScheme = "hmac-sha256";
inline constexpr std::int64_t kWebhookSkewSeconds = 300;
inline constexpr int kCallbackTries = 8;

struct Provider {
    const char* name;
    const char* label;
};
inline constexpr Provider kProviders[] = {
    {"swiggy", "Swiggy"}, {"zomato", "Zomato"}, {"sandbox", "Sandbox"}};
const Provider* findProvider(std::string_view name);

struct Channel {
    std::string outletId;
    std::string tenantId;
    std::string provider;
    bool enabled = false;
    bool accepting = false;
    std::string externalStoreId;
    std::string callbackUrl;
    std::string secretBox;
    std::string webhookPath;
    std::int64_t version = 0;
    std::string platformGstin;
};
std::optional<Channel> findChannel(Db& db, const std::string& outletId,
                                   const std::string& provider);

// Records which dish a platform's item is; `keepManual` leaves a choice made by hand alone.
void storeMapping(Db& db, const std::string& outletId, const std::string& provider,
                  const std::string& externalId, const std::string& name,
                  const std::string& menuItemId, const std::string& origin, bool keepManual);

// The channel's secret in the clear, when one is stored.
std::optional<std::string> channelSecret(const App& app, const Channel& channel);

// Tables and the triggers that queue a callback for every status change of
// a channel order, whichever route made the change.
void migrateChannels(Db& db);

// POST /hooks/{provider}/{path}: verified and placed in its own transaction.
ApiResponse serveWebhook(App& app, const ApiRequest& request);
// The same inside the caller's transaction; `committed` says whether what it
// wrote should be kept even though the answer is a refusal.
struct WebhookOutcome {
    ApiResponse response;
    bool keep = false;
};
WebhookOutcome acceptWebhook(App& app, Db& db, const ApiRequest& request);

// Whether a callback URL may be used: https, or loopback http when the edge
// runs as a test fixture. Answers the reason when it may not.
std::optional<std::string> callbackUrlProblem(const std::string& url, bool allowLoopbackHttp);

}  // namespace edge
