/*
 * Serves the bus on a loopback TCP listener with at most one accepted connection. Bind takes the
 * address without listening, and Plug starts listening, binding first if needed. Unplug closes the
 * listener and rebinds at once, so connects are refused while the port stays held. Incoming bytes
 * go through Read and then Take, which cuts RTU requests with the framer or unwraps MBAP frames
 * with their transaction ids. Pause releases a request that only silence ends, and ReplyBytes
 * shapes each reply for the framing its request came in.
 */
#include "sim/network_side.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/frames.h"
#include "link/network_endpoint.h"

namespace veltrona::sim {
namespace {

// The socket address of a numeric host; false for any other text.
bool SocketAddress(const NetworkServe& serve, sockaddr_storage& address, socklen_t& size) {
    // Zeroed first so that fields neither family sets here, such as the IPv6 flow info and scope
    // id, are zero.
    address = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET, serve.host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(serve.port);
        size = sizeof *v4;
        return true;
    }
    if (inet_pton(AF_INET6, serve.host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(serve.port);
        size = sizeof *v6;
        return true;
    }
    return false;
}

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

bool IsLoopbackAddress(const std::string& host) {
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

NetworkSide::~NetworkSide() {
    Drop();
    if (listener_ >= 0) close(listener_);
}

std::string NetworkSide::Bind(const NetworkServe& serve, bool modbus_tcp) {
    sockaddr_storage address{};
    socklen_t size = 0;
    const std::string where = serve.host + ":" + std::to_string(serve.port);
    // Only numeric hosts pass, since inet_pton parses no names. A name such as localhost fails
    // both checks.
    if (!IsLoopbackAddress(serve.host) || !SocketAddress(serve, address, size)) {
        return where + " is no loopback address";
    }
    const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Errno("socket");
    // The master's old connections linger in TIME_WAIT after an unplug: the port is still ours.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // getsockname reads back the address the kernel assigned, so a requested port of 0 becomes the
    // actual free port.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        const std::string error = Errno(where);
        close(fd);
        return error;
    }
    serve_ = serve;
    // The bound port is stored rather than the requested one, so a later rebind in Unplug or Plug
    // takes the same port again instead of a new free one.
    serve_.port = ntohs(address.ss_family == AF_INET
                            ? reinterpret_cast<const sockaddr_in*>(&address)->sin_port
                            : reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    modbus_tcp_ = modbus_tcp;
    listener_ = fd;
    // Bound but not listening: ListenFd returns -1 until Plug.
    listening_ = false;
    return {};
}

std::string NetworkSide::Path() const {
    if (!Bound()) return {};
    return NetworkPath({modbus_tcp_ ? NetworkFraming::kModbusTcp : NetworkFraming::kRtuOverTcp,
                        serve_.host, serve_.port});
}

std::string NetworkSide::Plug() {
    if (!Bound()) {
        if (std::string error = Bind(serve_, modbus_tcp_); !error.empty()) return error;
    }
    if (listen(listener_, 4) != 0) return Errno("listen");
    listening_ = true;
    return {};
}

void NetworkSide::Unplug() {
    if (!Bound()) return;
    Drop();
    // Closed rather than left listening, so that a master is refused; bound again at once, so
    // that the port stays the stand-ins'. Should that fail, Plug binds it.
    close(listener_);
    listener_ = -1;
    listening_ = false;
    Bind(serve_, modbus_tcp_);
}

void NetworkSide::Drop() {
    if (connection_ >= 0) close(connection_);
    connection_ = -1;
    // The half-received bytes of the old connection are discarded, so they cannot join the next
    // connection's first request.
    framer_.Silence();
    mbap_.Reset();
}

void NetworkSide::Accept() {
    // Non-blocking, so an empty queue returns at once and leaves the current connection in place.
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // The old connection is closed only once a new one is in hand, so the latest master takes the
    // line.
    Drop();
    // A reply written in pieces goes out as written, each piece its own segment.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connection_ = fd;
}

void NetworkSide::Read(std::vector<std::uint8_t>& bytes) {
    std::uint8_t buffer[4096];
    for (;;) {
        // Drains until the socket would block. A return of 0 means the master closed its end;
        // that, and any error other than an interrupt, drops the connection.
        const ssize_t n = recv(connection_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        Drop();
        return;
    }
}

std::vector<NetworkRequest> NetworkSide::Take(std::span<const std::uint8_t> bytes) {
    std::vector<NetworkRequest> requests;
    // RTU over TCP: the framer may hold part of a request between calls, and it comes out later
    // from Push or Pause. These requests carry no transaction id.
    if (!modbus_tcp_) {
        for (std::vector<std::uint8_t>& frame : framer_.Push(bytes))
            requests.push_back({std::move(frame), std::nullopt});
        return requests;
    }
    mbap_.Feed(bytes.data(), bytes.size());
    while (std::optional<MbapFrame> frame = mbap_.Next())
        requests.push_back({std::move(frame->rtu), frame->transaction});
    // Requests parsed before the stream broke are still returned, even though the connection is
    // dropped.
    if (mbap_.broken()) Drop();
    return requests;
}

std::vector<NetworkRequest> NetworkSide::Pause() {
    std::vector<NetworkRequest> requests;
    // Silence hands back the buffered bytes only when they form a whole request of unknown length
    // with a good CRC. It clears the buffer in every case.
    std::vector<std::uint8_t> frame = framer_.Silence();
    if (!frame.empty()) requests.push_back({std::move(frame), std::nullopt});
    return requests;
}

std::vector<std::uint8_t> NetworkSide::ReplyBytes(std::span<const std::uint8_t> reply,
                                                  const NetworkRequest& request) const {
    // Without a transaction id the request came as raw RTU, so the reply goes out unchanged, even
    // when it is empty.
    if (!request.transaction) return {reply.begin(), reply.end()};
    // A gateway says so when its target did not respond (exception 0x0B), and passes on no
    // reply whose CRC fails on its serial side.
    if (reply.empty() && request.rtu.size() >= 2 && request.rtu[0] != 0) {
        std::vector<std::uint8_t> failed{request.rtu[0],
                                         static_cast<std::uint8_t>(request.rtu[1] | 0x80), 0x0B};
        const std::uint16_t crc = Crc16(failed.data(), failed.size());
        failed.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        failed.push_back(static_cast<std::uint8_t>(crc >> 8));
        return MbapFromRtu(failed.data(), failed.size(), *request.transaction);
    }
    // A reply whose CRC fails, as one corrupted by a switch, is dropped rather than wrapped, so
    // the master gets no answer.
    if (reply.empty() || !CheckCrc(reply.data(), reply.size())) return {};
    return MbapFromRtu(reply.data(), reply.size(), *request.transaction);
}

}  // namespace veltrona::sim
