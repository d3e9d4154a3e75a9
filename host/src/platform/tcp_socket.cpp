#include "platform/tcp_socket.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tabrix::platform {

void setTcpKeepAlive(int socket, std::chrono::seconds interval) {
    int on = 1;
    int seconds = static_cast<int>(interval.count() < 1 ? 1 : interval.count());
    // Best effort: a socket without probes still works.
    setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &seconds, sizeof seconds);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &seconds, sizeof seconds);
}

bool idleSocketIsStale(int socket) {
    pollfd entry{socket, POLLIN | POLLRDHUP, 0};
    int ready = poll(&entry, 1, 0);
    return ready != 0;  // readable, hung up, in error, or poll failed
}

void shutdownSocket(int socket) { ::shutdown(socket, SHUT_RDWR); }

void closeSocket(int socket) { ::close(socket); }

}  // namespace tabrix::platform
