/*
 * Answers the HTTP side of connection setup: a middleware picks between the setup route, the setup
 * page and the next handler, and the route reports the current connection on GET and replaces it
 * on POST. A POST goes through validation, probe, save and install in that order, and a failure at
 * one step ends it with a JSON error before the next. The route reaches the connection only
 * through SetupPorts, which handleSetup fills with lambdas that share one ConnectionState.
 */
#include "setup.hpp"

#include <cctype>
#include <memory>
#include <mutex>

#include <boost/json.hpp>

#include "embedded_files.hpp"
#include "log.hpp"
#include "saved_connection.hpp"

namespace tabrix {
namespace {

namespace json = boost::json;

// Equal to kMaxConnectionFileBytes, and the 413 text spells it out as 64 KiB, so change them
// together.
constexpr std::size_t kMaxSetupBody = 65536;

// Headers go in before writeHeader, which sends them. The no-store header keeps a cached answer
// from hiding a later change of connection.
void writeJson(http::ResponseWriter& w, int status, const json::object& body) {
    w.headers().set("Content-Type", "application/json; charset=utf-8");
    w.headers().set("Cache-Control", "no-store");
    w.writeHeader(status);
    w.write(json::serialize(body) + "\n");
}

// The media type before any parameters, lower-cased and trimmed.
std::string mediaType(std::string_view contentType) {
    // Without a semicolon, find gives npos and substr keeps the whole text. "Application/JSON ;
    // charset=utf-8" ends up as "application/json".
    contentType = contentType.substr(0, contentType.find(';'));
    auto first = contentType.find_first_not_of(" \t");
    auto last = contentType.find_last_not_of(" \t");
    // An empty or blank header leaves here, since substr throws when it starts at npos. The empty
    // result then fails the JSON check and gives 415.
    if (first == std::string_view::npos) return {};
    std::string out(contentType.substr(first, last - first + 1));
    // std::tolower is undefined for negative values, hence the cast to unsigned char first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A missing record or reason is left out of the answer, not sent as null or as an empty string.
void answerGet(const SetupPorts& ports, http::ResponseWriter& w) {
    auto [current, reason] = ports.current();
    json::object body;
    body["hosted"] = ports.hostedOrigin;
    if (!current.is_null()) body["current"] = std::move(current);
    if (!reason.empty()) body["reason"] = reason;
    writeJson(w, 200, body);
}

void answerPost(const SetupPorts& ports, std::mutex& saving, http::ResponseWriter& w,
                http::Request& request) {
    // A page of another origin could send a text/plain POST without a
    // preflight; only JSON, which needs one, may change the connection.
    if (mediaType(request.headers.get("Content-Type")) != "application/json")
        return writeSetupError(w, 415, "invalid_configuration",
                               "Connection settings must be sent as JSON.");

    auto body = http::readBody(request, kMaxSetupBody);
    if (!body)
        return writeSetupError(w, 413, "invalid_configuration",
                               "Connection configuration must be smaller than 64 KiB.");

    // This step changes nothing: the file and the running connection stay as they are until save
    // and install below.
    auto choice = ports.prepare(*body);
    if (!choice) return writeSetupError(w, 400, "invalid_configuration", choice.error().message);

    // One passing target is enough, and later ones are not probed. If the second of three passes,
    // the first is logged and the third never asked. An empty list counts as not passed. Probing
    // stays outside the lock, so a slow edge does not hold up another submission's save.
    bool passed = false;
    for (const auto& target : choice->targets) {
        auto probed = ports.probe(target);
        if (probed) {
            passed = true;
            break;
        }
        logLine("setup: edge " + target +
                " did not pass the health check: " + probed.error().message);
    }
    if (!passed)
        return writeSetupError(w, 422, "edge_unreachable",
                               "No configured Tabrix edge passed the trusted HTTPS health check. "
                               "Settings were not saved.");

    {
        // Overlapping submissions save and install as one step each, so the
        // running connection is always the one in the file.
        std::lock_guard lock(saving);
        // Saving comes first: if it fails, the return skips install and the running connection
        // stays as it was.
        if (!choice->save())
            return writeSetupError(w, 500, "save_failed",
                                   "Connection settings could not be saved. Check this user's "
                                   "configuration folder permissions.");
        choice->install();
    }

    json::object ok;
    ok["mode"] = choice->mode;
    ok["ok"] = true;
    writeJson(w, 200, ok);
}

}  // namespace

// The body has the form {"error":{"code":"save_failed","message":"..."}}.
void writeSetupError(http::ResponseWriter& w, int status, std::string_view code,
                     std::string_view message) {
    json::object error;
    error["code"] = code;
    error["message"] = message;
    json::object body;
    body["error"] = std::move(error);
    writeJson(w, status, body);
}

http::Handler setupRoute(SetupPorts ports) {
    // A mutex cannot be copied; the shared pointer keeps the handler copyable and makes its copies
    // use the same lock.
    auto saving = std::make_shared<std::mutex>();
    return [ports = std::move(ports), saving](http::ResponseWriter& w, http::Request& request) {
        if (request.method == "GET") return answerGet(ports, w);
        if (request.method == "POST") return answerPost(ports, *saving, w, request);
        w.headers().set("Content-Type", "application/json; charset=utf-8");
        w.headers().set("Cache-Control", "no-store");
        w.headers().set("Allow", "GET, POST");
        w.writeHeader(405);
    };
}

http::Middleware setupPageMiddleware(std::function<bool()> needsSetup, http::Handler route) {
    return [needsSetup = std::move(needsSetup),
            route = std::move(route)](http::Handler next) -> http::Handler {
        // Copies needsSetup and route instead of moving them, so the middleware can wrap more than
        // one handler.
        return [needsSetup, route, next = std::move(next)](http::ResponseWriter& w,
                                                           http::Request& request) {
            if (request.path == kSetupRoutePath) return route(w, request);
            // needsSetup is asked anew for each request, so the end of setup takes effect without
            // a restart. Until then a GET of /api/v1/x, too, is answered with the page and status
            // 200.
            if (request.path != kSetupPagePath && !needsSetup()) return next(w, request);
            w.headers().set("Cache-Control", "no-store");
            if (request.method != "GET" && request.method != "HEAD") {
                w.headers().set("Allow", "GET, HEAD");
                return w.writeHeader(405);
            }
            w.headers().set("Content-Type", "text/html; charset=utf-8");
            w.headers().set("Content-Security-Policy", std::string(kSetupPolicy));
            w.writeHeader(200);
            // HEAD gets the same status and headers as GET, without the body.
            if (request.method == "GET") w.write(setupPage());
        };
    };
}

http::Handler handleSetup(std::shared_ptr<ConnectionState> state) {
    SetupPorts ports;
    ports.hostedOrigin = std::string(hostedOrigin());
    ports.current = [state] {
        // One snapshot supplies both the record and the reason, so they belong to the same moment.
        auto view = state->snapshot();
        json::value current =
            view.saved ? json::parse(serializeSavedConnection(*view.saved)) : json::value();
        return std::pair{std::move(current), std::move(view.setupReason)};
    };
    ports.prepare = [state](std::string_view body) -> Result<SetupChoice> {
        auto record = decodeSavedConnection(body);
        if (!record) return std::unexpected(record.error());
        auto built = buildSavedConnection(*record);
        if (!built) return std::unexpected(built.error());
        // Shared by the save and install lambdas, which run after prepare has returned and must
        // work on the same connection.
        auto connection = std::make_shared<BuiltConnection>(std::move(*built));

        SetupChoice choice;
        choice.mode = connection->saved.mode;
        // In HA mode each peer becomes a target, in the configuration's order; otherwise the
        // record's edge is the only one.
        if (connection->ha) {
            for (const auto& peer : connection->ha->peers) choice.targets.push_back(peer.origin);
        } else {
            choice.targets.push_back(connection->saved.edge);
        }
        // Writes the canonical record from buildSavedConnection, not the text that was posted.
        choice.save = [state, connection] {
            return saveConnection(state->configPath(), connection->saved);
        };
        choice.install = [state, connection] { state->install(*connection); };
        return choice;
    };
    ports.probe = state->probe();
    return setupRoute(std::move(ports));
}

// The view points into the embedded data; it is empty if no setup.html is embedded.
std::string_view setupPage() {
    for (const auto& file : embedded::setupFiles())
        if (file.path == "setup.html") return file.bytes;
    return {};
}

}  // namespace tabrix
