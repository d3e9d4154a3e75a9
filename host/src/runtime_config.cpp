#include "runtime_config.hpp"

namespace tabrix {

http::Middleware runtimeConfigMiddleware(std::shared_ptr<connectionState>) {
    return [](http::Handler next) { return next; };
}

}  // namespace tabrix
