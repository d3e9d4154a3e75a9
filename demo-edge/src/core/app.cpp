/*
 * Answers a request in stages: health and fault-control paths, then the outside handlers, then the
 * routes under /api/v1. A routed request passes the lease check and opens a transaction on the
 * calling thread's connection; only then is it authenticated, matched against earlier answers,
 * parsed and handled. A refusal returns before tx.commit(), so a check that can refuse belongs
 * above that call. Standard exceptions end in handle(), which turns them into a 503 or 500.
 */
#include "core/app.hpp"

#include "core/retention.hpp"
#include "core/body.hpp"
#include "core/crypto.hpp"
#include "core/idempotency.hpp"
#include "core/session.hpp"

#include <cctype>
#include <map>

namespace edge {

namespace {

ApiResponse notFound() { return errorResponse({404, "not_found", "Not found."}); }

// A body, when there is one, must say it is JSON: no form or text post from
// a foreign page reaches a handler.
bool isJsonBody(const ApiRequest& request) {
    if (request.body.empty()) return true;
    std::string type = request.header("content-type");
    for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Parameters are cut off before comparing: "application/json; charset=utf-8" is cut at index
    // 16 and matches. Without a semicolon, find gives npos and substr keeps the whole value.
    auto semicolon = type.find(';');
    return trim(type.substr(0, semicolon)) == "application/json";
}

}  // namespace

Db& App::db() {
    // Keyed by path so that two edges in one process (tests) never share one.
    thread_local std::map<std::string, std::unique_ptr<Db>> connections;
    // The map belongs to the calling thread, so no lock is needed, and the reference returned
    // stays good until that thread ends.
    auto& slot = connections[dbPath_];
    if (!slot) slot = std::make_unique<Db>(dbPath_);
    return *slot;
}

// When a catch block runs, unwinding has already destroyed dispatch's context and transaction, so
// abandoned work has run before the error answer is built.
ApiResponse App::handle(const ApiRequest& request) {
    try {
        return dispatch(request);
    } catch (const DbError& e) {
        if (e.busy) return errorResponse({503, "busy", "The outlet server is busy. Try again."});
        return errorResponse(
            {500, "internal", "The outlet server could not complete the request."});
    } catch (const std::exception&) {
        return errorResponse(
            {500, "internal", "The outlet server could not complete the request."});
    }
}

// Takes from the client's allowance first, then from the shared one. If the shared 100 an hour are
// used up, the client's slot is given back, so a refused sign-up does not count against its own
// 20.
std::optional<int> App::admitSignup(const std::string& client) {
    if (auto wait = signupsPerClient_.take(client)) return wait;
    if (auto wait = signupsOverall_.take("")) {
        signupsPerClient_.giveBack(client);
        return wait;
    }
    return std::nullopt;
}

std::optional<int> App::admitGuestOrder(const std::string& linkId, bool kiosk) {
    return (kiosk ? kioskOrders_ : tableOrders_).take(linkId);
}

// Finds the route as dispatch does, from method and path alone; unmatched paths get the 2 MiB
// default.
std::size_t App::bodyLimit(std::string_view method, std::string_view path) const {
    constexpr std::string_view prefix = "/api/v1";
    if (!path.starts_with(prefix)) return kBodyLimit;
    auto match = routes_.find(method, path.substr(prefix.size()));
    return match.route ? match.route->bodyLimit : kBodyLimit;
}

ApiResponse App::dispatch(const ApiRequest& request) {
    if (request.path == "/healthz")
        return request.method == "GET" ? jsonResponse(200, json::object{{"status", "ok"}})
                                       : notFound();
    if (request.path == "/__faults") return faultControl(request);
    for (const auto& serve : outside_)
        if (auto answer = serve(*this, request)) return std::move(*answer);

    constexpr std::string_view prefix = "/api/v1";
    if (!request.path.starts_with(prefix)) return notFound();
    std::string path = request.path.substr(prefix.size());
    auto match = routes_.find(request.method, path);
    if (!match.route) {
        if (match.pathKnown)
            return errorResponse({405, "method_not_allowed", "This method is not allowed here."});
        return notFound();
    }
    const Route& route = *match.route;

    // Followers answer only their authority; the client never sends them more.
    if (lease_ && path != "/authority" && !lease_->isLeader())
        return errorResponse(
            {503, "not_leader", "This node is not the outlet's leader. Nothing was changed."});

    Db& conn = db();
    Transaction tx(conn, route.command ? Transaction::Mode::Write : Transaction::Mode::Read);
    // Leadership may have moved since the check above, so a command asks again on the connection
    // that now has its write transaction open.
    if (route.command && lease_ && !lease_->holds(conn))
        return errorResponse(
            {503, "not_leader", "This node is not the outlet's leader. Nothing was changed."});

    auto staff = authenticate(conn, request, route);
    if (!staff) return errorResponse(staff.error());

    std::optional<CommandIdentity> identity;
    std::string key = request.header("idempotency-key");
    // On a public route a key counts only if the route needs one; a staff command also honours a
    // key sent by choice. Reads are never keyed, even with the header present.
    bool keyed =
        route.command && (route.needsKey || (route.access != Access::Public && !key.empty()));
    if (keyed) {
        // A guest link has always answered a missing key as an invalid one.
        if (key.empty() && route.access != Access::Public)
            return errorResponse(
                {400, "idempotency_key_required",
                 "This change needs an Idempotency-Key so a retry is applied once."});
        if (!validIdempotencyKey(key))
            return errorResponse(
                {400, "invalid_idempotency_key",
                 "The Idempotency-Key must be 8 to 128 letters, digits, '-' or '_'."});
    }
    // Guest links keep their own store of answers, keyed by the link.
    if (keyed && route.access != Access::Public) {
        // The query belongs to the target, so the same path with ?a=1 and ?a=2 gives two different
        // identities.
        std::string target =
            request.query.empty() ? request.path : request.path + "?" + request.query;
        identity = CommandIdentity{staff->tenantId + ":" + staff->userId,
                                   key,
                                   request.method,
                                   target,
                                   staff->outletId,
                                   sha256Hex(request.body)};
        // A stored answer goes back before the body is parsed or the handler runs, so a retry does
        // not repeat the change.
        if (auto earlier = replay(conn, answerKey_, *identity)) return *earlier;
    }

    if (!isJsonBody(request))
        return errorResponse(
            {415, "unsupported_media_type", "Send the request body as application/json."});
    auto body = parseObject(request.body);
    if (!body) return errorResponse(body.error());
    Context context{*this,
                    conn,
                    request,
                    match.params,
                    std::move(*staff),
                    std::move(*body),
                    keyed ? key : std::string()};
    keepSessionAlive(context, route.command);
    auto result = route.handler(context);
    // Returning here skips remember() and the commit: no answer is kept for the key, and the
    // context's destructor runs the abandoned callbacks.
    if (!result) return errorResponse(result.error());

    ApiResponse response = jsonResponse(200, *result);
    // Must precede the commit, so that the change and its stored answer become durable together.
    if (identity) remember(conn, answerKey_, *identity, response);
    tx.commit();
    // Must follow tx.commit(): if that throws, done_ is still false and the abandoned callbacks
    // run instead.
    context.after.commit();
    return response;
}

ApiResponse App::faultControl(const ApiRequest& request) {
    if (!config_.faults) return notFound();
    if (!request.fromLoopback)
        return errorResponse({403, "forbidden", "Fault control is loopback only."});
    if (request.method == "DELETE") {
        faults_.clear();
        return jsonResponse(200, json::object{{"rules", json::array{}}});
    }
    if (request.method == "POST") {
        auto body = parseObject(request.body);
        if (!body) return errorResponse(body.error());
        auto rule = parseFaultRule(*body);
        if (!rule) return errorResponse(rule.error());
        // Falls through to the listing below, so a POST answers with the whole rule list, just as
        // GET does.
        faults_.add(std::move(*rule));
    } else if (request.method != "GET") {
        return errorResponse({405, "method_not_allowed", "This method is not allowed here."});
    }
    json::array rules;
    for (const auto& r : faults_.list()) rules.push_back(faultRuleJson(r));
    return jsonResponse(200, json::object{{"rules", std::move(rules)}});
}

}  // namespace edge
