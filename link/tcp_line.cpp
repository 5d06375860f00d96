#include "link/tcp_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "link/monotonic_clock.h"
#include "link/poll_until.h"

namespace veltrona {
namespace {

// A write that the network does not take within this (beyond TimeWait's share) has failed.
constexpr std::int64_t kWriteSlackMicros = 100'000;
// Connecting never takes less than this, whatever TimeWait says.
constexpr std::int64_t kMinConnectMicros = 100'000;

struct AddressList {
    addrinfo* list = nullptr;
    ~AddressList() {
        if (list != nullptr) freeaddrinfo(list);
    }
};

// Name lookups may hang on a dead name server: the lookup runs on a thread of its own, and
// the caller waits for it only until the deadline (the thread then ends on its own).
int Resolve(const NetworkEndpoint& endpoint, std::int64_t deadline, AddressList& out) {
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done_signal;
        bool done = false;
        int status = EAI_AGAIN;
        addrinfo* list = nullptr;
        ~Lookup() {
            if (list != nullptr) freeaddrinfo(list);
        }
    };
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host = endpoint.host, port = std::to_string(endpoint.port)] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        const int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
        std::lock_guard lock(lookup->mutex);
        lookup->status = status;
        lookup->list = list;
        lookup->done = true;
        lookup->done_signal.notify_all();
    }).detach();
    std::unique_lock lock(lookup->mutex);
    const auto left =
        std::chrono::microseconds(std::max<std::int64_t>(0, deadline - MonotonicMicros()));
    if (!lookup->done_signal.wait_for(lock, left, [&] { return lookup->done; })) return EAI_AGAIN;
    out.list = std::exchange(lookup->list, nullptr);
    return lookup->status;
}

// A non-blocking socket connected to one of the addresses before the deadline, or -1.
int Connect(const addrinfo* list, std::int64_t deadline, int& error) {
    error = ETIMEDOUT;
    for (const addrinfo* address = list; address != nullptr; address = address->ai_next) {
        const int fd =
            socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                   address->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        if (connect(fd, address->ai_addr, address->ai_addrlen) != 0 && errno != EINPROGRESS) {
            error = errno;
            close(fd);
            continue;
        }
        pollfd descriptor{fd, POLLOUT, 0};
        int failure = 0;
        socklen_t size = sizeof failure;
        if (PollUntil(descriptor, deadline) <= 0) {
            failure = ETIMEDOUT;
        } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) {
            failure = errno;
        }
        if (failure == 0) return fd;
        error = failure;
        close(fd);
        if (MonotonicMicros() >= deadline) break;
    }
    return -1;
}

}  // namespace

TcpLine::~TcpLine() {
    Close();
}

LinkFault TcpLine::Open(const PortSettings& settings, const std::string& path) {
    Close();
    const Result<NetworkEndpoint> endpoint = ParseNetworkEndpoint(path);
    if (!endpoint) return {LinkFaultCode::kBadAddress, 0, path};
    const std::int64_t wait = std::max<std::int64_t>(settings.TimeWait, kMinConnectMicros);
    const std::int64_t deadline = MonotonicMicros() + wait;
    AddressList addresses;
    const int lookup = Resolve(*endpoint, deadline, addresses);
    if (lookup != 0) return {LinkFaultCode::kAddressLookup, lookup, path};
    int failure = 0;
    const int fd = Connect(addresses.list, deadline, failure);
    if (fd < 0) return {LinkFaultCode::kConnect, failure, path};
    // A request written in pieces must not wait for the peer's delayed acknowledgement.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fd_ = fd;
    framing_ = endpoint->framing;
    write_limit_micros_ = wait + kWriteSlackMicros;
    return {};
}

void TcpLine::Close() {
    if (fd_ >= 0) {
        // Unread bytes would make the close a reset, which drops what was written and not yet
        // sent: they are read first, and the end of what was written goes after it.
        std::array<std::uint8_t, 4096> unread{};
        while (recv(fd_, unread.data(), unread.size(), MSG_DONTWAIT) > 0) {
        }
        shutdown(fd_, SHUT_WR);
        close(fd_);
    }
    fd_ = -1;
    ready_.clear();
    mbap_.Reset();
    awaiting_ = false;
    tx_empty_ = false;
    lost_error_ = 0;
    dropped_ = 0;
}

bool TcpLine::Receive(int& error_code) {
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
        const ssize_t got = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got > 0) {
            const auto count = static_cast<std::size_t>(got);
            if (framing_ == NetworkFraming::kRtuOverTcp) {
                ready_.insert(ready_.end(), buffer.data(), buffer.data() + count);
            } else {
                mbap_.Feed(buffer.data(), count);
            }
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // Closed by the peer (0) or reset: the line is gone, as an unplugged adapter's.
        lost_error_ = EIO;
        error_code = EIO;
        return false;
    }
    while (std::optional<MbapFrame> frame = mbap_.Next()) {
        // Only the reply to the request out is the bus's; anything else is dropped here.
        if (!awaiting_ || frame->transaction != transaction_) {
            ++dropped_;
            continue;
        }
        awaiting_ = false;
        ready_.insert(ready_.end(), frame->rtu.begin(), frame->rtu.end());
    }
    if (mbap_.broken()) {
        lost_error_ = EIO;
        error_code = EIO;
        return false;
    }
    return true;
}

bool TcpLine::WaitEvent(std::uint32_t& status, std::uint16_t& mask, int& error_code,
                        std::int64_t wait_us) {
    status = 0;
    mask = 0;
    error_code = 0;
    const std::int64_t deadline = MonotonicMicros() + std::max<std::int64_t>(wait_us, 0);
    if (fd_ < 0 || lost_error_ != 0) {
        error_code = fd_ < 0 ? EBADF : lost_error_;
        SleepUntil(deadline);
        return false;
    }
    std::uint16_t events = std::exchange(tx_empty_, false) ? kEvTxEmpty : 0;
    // A Modbus TCP reply counts only once it is whole: a part of one is waited on.
    while (ready_.empty()) {
        pollfd descriptor{fd_, POLLIN, 0};
        const int ready = PollUntil(descriptor, events != 0 ? 0 : deadline);
        if (ready < 0) {
            error_code = errno;
        } else if ((descriptor.revents & POLLNVAL) != 0) {
            error_code = EBADF;
        } else if ((descriptor.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            Receive(error_code);
        }
        if (error_code != 0 || ready <= 0 || events != 0) break;
    }
    if (error_code == 0 && !ready_.empty()) events |= kEvRxChar;
    return EndLineWait(events, error_code, deadline, status, mask);
}

std::size_t TcpLine::BytesQueued() {
    return ready_.size();
}

bool TcpLine::Read(std::uint8_t* buffer, std::size_t count, std::size_t& received,
                   std::size_t capacity) {
    received = 0;
    if (fd_ < 0) return false;
    if (count > capacity) count = capacity > 0 ? capacity - 1 : 0;
    count = std::min(count, ready_.size());
    std::copy_n(ready_.begin(), count, buffer);
    ready_.erase(ready_.begin(), ready_.begin() + static_cast<std::ptrdiff_t>(count));
    received = count;
    return true;
}

bool TcpLine::Write(const std::uint8_t* data, std::size_t count) {
    if (fd_ < 0 || lost_error_ != 0) return false;
    std::vector<std::uint8_t> mbap;
    if (framing_ == NetworkFraming::kModbusTcp) {
        ++transaction_;
        mbap = MbapFromRtu(data, count, transaction_);
        if (mbap.empty()) return false;
        data = mbap.data();
        count = mbap.size();
        awaiting_ = true;
    }
    const std::int64_t deadline = MonotonicMicros() + write_limit_micros_;
    std::size_t written = 0;
    while (written < count) {
        const ssize_t put = send(fd_, data + written, count - written, MSG_NOSIGNAL);
        if (put > 0) {
            written += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        pollfd descriptor{fd_, POLLOUT, 0};
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            lost_error_ = EIO;
            return false;
        }
        if (PollUntil(descriptor, deadline) <= 0 ||
            (descriptor.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            // Part of a frame may be on its way: the stream cannot be trusted any more.
            lost_error_ = EIO;
            return false;
        }
    }
    tx_empty_ = true;
    return true;
}

}  // namespace veltrona
