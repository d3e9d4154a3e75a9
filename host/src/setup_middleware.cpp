#include "setup_middleware.hpp"

namespace tabrix {

http::Middleware setupMiddleware(std::shared_ptr<connectionState>) {
    return [](http::Handler next) { return next; };
}

}  // namespace tabrix
