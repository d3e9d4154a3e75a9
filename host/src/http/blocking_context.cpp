#include "http/blocking_context.hpp"

#include <memory>

namespace tabrix::http {

// Never destroyed: a detached connection thread may still close its socket
// while the process exits.
boost::asio::io_context& blockingContext() {
    static auto& context = *std::make_unique<boost::asio::io_context>().release();
    return context;
}

}  // namespace tabrix::http
