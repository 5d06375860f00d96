/*
 * Opens a non-blocking TCP listening socket for a host and port. It resolves them with getaddrinfo
 * and tries each address in turn until one both binds and listens. BoundPort reads back the port
 * the socket got, which is how a caller learns the real port after asking for port 0.
 */
#include "cli/serve/listen_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace veltrona {

Result<int> ListenOn(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV treats the port text strictly as a number and skips any service-name lookup.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = host + ":" + std::to_string(port);
    if (const int error = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
        error != 0) {
        return Failure{.text = where + ": " + gai_strerror(error)};
    }
    // Keeps the errno text of the last bind or listen failure. If no socket could be created at
    // all, this default message remains.
    std::string reason = where + ": no address to listen on";
    int listener = -1;
    for (addrinfo* a = found; a != nullptr && listener < 0; a = a->ai_next) {
        const int fd = socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        // A restarted service finds its port held by the old connections' TIME_WAIT.
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // A backlog of 16 pending connections; the loop stops at the first address that succeeds.
        if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 16) == 0) {
            listener = fd;
        } else {
            reason = where + ": " + std::strerror(errno);
            close(fd);
        }
    }
    freeaddrinfo(found);
    if (listener < 0) return Failure{.text = reason};
    return listener;
}

std::uint16_t BoundPort(int fd) {
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    // The family decides which structure holds the port; any family other than AF_INET6 is read as
    // IPv4.
    return ntohs(bound.ss_family == AF_INET6
                     ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                     : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
}

}  // namespace veltrona
