#pragma once

#include <chrono>

namespace tabrix::platform {

// Sends TCP keep-alive probes after `interval` of silence and then every
// `interval`, so a vanished peer is noticed on a long idle or long answer.
void setTcpKeepAlive(int socket, std::chrono::seconds interval);

// True when an idle client connection has bytes waiting or was closed by the
// peer: it can no longer carry a fresh request.
bool idleSocketIsStale(int socket);

// Ends both directions of a connection without closing its descriptor: a
// call blocked on it in another thread returns at once.
void shutdownSocket(int socket);

void closeSocket(int socket);

}  // namespace tabrix::platform
