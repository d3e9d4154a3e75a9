#include "http/blocking_context.hpp"

namespace tabrix::http {

boost::asio::io_context& blockingContext() {
    static boost::asio::io_context context;
    return context;
}

}  // namespace tabrix::http
