#include "cli/serve/modbus_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "cli/serve/listen_socket.h"
#include "cli/serve/modbus_server_answer.h"

namespace veltrona {
namespace {

constexpr std::string_view kScheme = "modbus-tcp://";
constexpr std::size_t kReadChunk = 1024;
// A peer gone without a word (rebooted, unplugged) is dropped after 20 s of silence and 3
// unanswered probes 5 s apart, before the idle time-out; the probes also keep NAT entries open.
constexpr int kKeepIdleSeconds = 20;
constexpr int kKeepIntervalSeconds = 5;
constexpr int kKeepProbes = 3;

void SetOption(int fd, int level, int name, int value) {
    setsockopt(fd, level, name, &value, sizeof value);
}

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

std::optional<NetworkEndpoint> ParseServeEndpoint(std::string_view text) {
    if (text.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    std::string path(text);
    if (path.size() > kScheme.size() && path[kScheme.size()] == ':') {
        path.insert(kScheme.size(), "127.0.0.1");
    }
    Result<NetworkEndpoint> endpoint = ParseNetworkEndpoint(path);
    if (!endpoint) return std::nullopt;
    return std::move(*endpoint);
}

ModbusServer::~ModbusServer() {
    Stop();
    CloseFd(listener_);
}

Result<void> ModbusServer::Listen(const std::string& host, std::uint16_t port) {
    Result<int> listener = ListenOn(host, port);
    if (!listener) return listener.failure();
    listener_ = *listener;
    port_ = BoundPort(listener_);
    return {};
}

void ModbusServer::Start() {
    if (listener_ < 0 || thread_.joinable()) return;
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { Run(); });
}

void ModbusServer::Stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    if (write(wake_, &one, sizeof one) < 0) return;
    thread_.join();
    CloseFd(wake_);
    for (Client& client : clients_)
        CloseFd(client.fd);
    clients_.clear();
}

void ModbusServer::Run() {
    std::vector<pollfd> fds;
    for (;;) {
        fds.assign({{wake_, POLLIN, 0}, {listener_, POLLIN, 0}});
        for (const Client& client : clients_) {
            // A client that leaves its replies unread is not heard until it reads them.
            const short events = client.unsent.size() < kMaxUnsent ? POLLIN : 0;
            fds.push_back(
                {client.fd, static_cast<short>(events | (client.unsent.empty() ? 0 : POLLOUT)), 0});
        }
        if (poll(fds.data(), fds.size(), UntilIdleTimeout(Clock::now())) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents != 0) return;
        const Clock::time_point now = Clock::now();
        // Indices of fds past the first two follow clients_ as it was when they were built.
        std::vector<bool> keep(clients_.size(), true);
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            const short revents = fds[i + 2].revents;
            Client& client = clients_[i];
            if ((revents & (POLLERR | POLLNVAL)) != 0) keep[i] = false;
            if (keep[i] && (revents & (POLLIN | POLLHUP)) != 0) keep[i] = Receive(client);
            if (keep[i] && !client.unsent.empty()) keep[i] = Send(client);
            // After a header no Modbus TCP client sends there is no telling where its next
            // request starts: what came before it is answered, then the connection closes.
            if (client.reader.broken() && client.unsent.empty()) keep[i] = false;
            if (now - client.active >= kIdleTimeout) keep[i] = false;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            if (keep[i]) {
                if (kept != i) clients_[kept] = std::move(clients_[i]);
                ++kept;
            } else {
                CloseFd(clients_[i].fd);
            }
        }
        clients_.resize(kept);
        if ((fds[1].revents & POLLIN) != 0) Accept();
    }
}

void ModbusServer::Accept() {
    for (;;) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (clients_.size() >= kMaxClients) {
            const auto idle = IdleLongest();
            CloseFd(idle->fd);
            clients_.erase(idle);
        }
        // A reply goes out in one write; without this it may wait for the peer's
        // delayed acknowledgement of the request.
        SetOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
        SetOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
        SetOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleSeconds);
        SetOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalSeconds);
        SetOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepProbes);
        clients_.push_back({fd, {}, {}, Clock::now()});
    }
}

std::vector<ModbusServer::Client>::iterator ModbusServer::IdleLongest() {
    return std::min_element(clients_.begin(), clients_.end(),
                            [](const Client& a, const Client& b) { return a.active < b.active; });
}

int ModbusServer::UntilIdleTimeout(Clock::time_point now) {
    if (clients_.empty()) return -1;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(IdleLongest()->active + kIdleTimeout - now);
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

bool ModbusServer::Receive(Client& client) {
    std::uint8_t bytes[kReadChunk];
    const ssize_t n = recv(client.fd, bytes, sizeof bytes, 0);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    // Bytes after a bad header are read only so that closing sends no reset ahead of the
    // replies; they keep no connection alive.
    if (client.reader.broken()) return true;
    client.active = Clock::now();
    client.reader.Feed(bytes, static_cast<std::size_t>(n));
    while (const std::optional<MbapFrame> frame = client.reader.Next()) {
        const std::vector<std::uint8_t> reply = AnswerRequest(latest_, *frame);
        client.unsent.insert(client.unsent.end(), reply.begin(), reply.end());
    }
    return true;
}

bool ModbusServer::Send(Client& client) {
    const ssize_t n =
        send(client.fd, client.unsent.data(), client.unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    client.active = Clock::now();
    client.unsent.erase(client.unsent.begin(), client.unsent.begin() + n);
    return true;
}

}  // namespace veltrona
