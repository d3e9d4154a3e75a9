#pragma once

#include <boost/asio/io_context.hpp>

namespace tabrix::http {

// Home of sockets that are only used with blocking calls on their own
// threads. Its event loop never runs, so their traffic wakes no other thread:
// a socket owned by a running io_context would wake that loop on every packet.
boost::asio::io_context& blockingContext();

}  // namespace tabrix::http
