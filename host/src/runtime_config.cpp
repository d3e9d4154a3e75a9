/*
 * Generates the JavaScript module that tells the page which HA configuration is in force. The
 * middleware intercepts one path and passes other requests on. It asks for the configuration on
 * each GET, so a changed connection shows at the next load without rebuilding the chain.
 */
#include "runtime_config.hpp"

#include <boost/json.hpp>

namespace tabrix {

// Without a configuration the module exports HA_CONFIG = null, so the page's import works in both
// cases.
std::string runtimeConfigModule(const HAConfig* ha) {
    // Validated identifiers, canonical origins and slots need no escaping
    // inside a script.
    std::string value = ha ? boost::json::serialize(haConfigToJson(*ha)) : "null";
    return "// Public launch-time endpoint configuration; contains no credentials.\n"
           "export const API_BASE = '';\n"
           "export const DEFAULT_SURFACE = 'pos';\n"
           "export const CLIENT_SURFACE = DEFAULT_SURFACE;\n"
           "export const HA_CONFIG = " +
           value + ";\n";
}

http::Middleware runtimeConfigMiddlewareProvider(
    std::function<std::shared_ptr<const HAConfig>()> currentHA) {
    return [currentHA = std::move(currentHA)](http::Handler next) -> http::Handler {
        return
            [currentHA, next = std::move(next)](http::ResponseWriter& w, http::Request& request) {
                if (request.path != kRuntimeConfigPath) return next(w, request);
                // Set before the method is examined, so HEAD and 405 answers carry these headers
                // too.
                w.headers().set("Content-Type", "text/javascript; charset=utf-8");
                w.headers().set("Cache-Control", "no-store");
                w.headers().set("X-Content-Type-Options", "nosniff");
                if (request.method == "HEAD") return w.writeHeader(200);
                if (request.method != "GET") {
                    w.headers().set("Allow", "GET, HEAD");
                    return w.writeHeader(405);
                }
                // Holding the shared pointer keeps this configuration alive while the module is
                // written, even if the connection is replaced meanwhile.
                auto ha = currentHA();
                w.writeHeader(200);
                w.write(runtimeConfigModule(ha.get()));
            };
    };
}

http::Middleware runtimeConfigMiddleware(std::shared_ptr<ConnectionState> state) {
    return runtimeConfigMiddlewareProvider(
        [state = std::move(state)] { return state->runtimeHA(); });
}

}  // namespace tabrix
