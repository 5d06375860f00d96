#include "sim/sim_bus.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "sim/line_output.h"

namespace veltrona::sim {
namespace {

using Clock = std::chrono::steady_clock;

// The wait until `due` for ppoll: null, to wait for ever, without one.
timespec* Timeout(std::optional<Clock::time_point> due, timespec& out) {
    if (!due) return nullptr;
    const auto ns = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::nanoseconds>(*due - Clock::now()).count());
    out.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    out.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return &out;
}

// The earlier of two times that may not be due at all.
std::optional<Clock::time_point> Earlier(std::optional<Clock::time_point> a,
                                         std::optional<Clock::time_point> b) {
    if (!a || !b) return a ? a : b;
    return std::min(*a, *b);
}

// Whether fd, when open, holds no unread bytes.
bool Drained(int fd) {
    int unread = 0;
    return fd < 0 || ioctl(fd, FIONREAD, &unread) != 0 || unread == 0;
}

}  // namespace

void SimBus::Run() {
    int line_fd = line_ ? line_->Fd() : -1;
    Clock::time_point last_byte = Clock::now();
    Clock::time_point last_network_byte = last_byte;
    while (!stop_) {
        pollfd fds[4] = {{wake_[0], POLLIN, 0},
                         {line_fd, POLLIN, 0},
                         {network_.ConnectionFd(), POLLIN, 0},
                         {network_.ListenFd(), POLLIN, 0}};
        const std::int64_t silence_us = line_ ? FrameSilenceUs(line_->Timing()) : 0;
        const auto silence = std::chrono::microseconds(silence_us);
        const auto pause = std::chrono::microseconds(NetworkSide::kPauseMicros);
        std::optional<Clock::time_point> due;
        if (framer_.Pending()) due = last_byte + silence;
        if (network_.Pending()) due = Earlier(due, last_network_byte + pause);
        timespec timeout{};
        const int ready = ppoll(fds, 4, Timeout(due, timeout), nullptr);
        if (ready < 0 && errno != EINTR) return;
        if ((fds[1].revents & (POLLERR | POLLNVAL)) != 0 ||
            ((fds[1].revents & (POLLIN | POLLHUP)) != 0 && !HearSerial(last_byte))) {
            line_fd = -1;  // the device went away
        }
        // What the old connection brought is served before a new one takes over.
        if ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) HearNetwork(last_network_byte);
        if ((fds[3].revents & POLLIN) != 0) network_.Accept();
        if (framer_.Pending() && Clock::now() - last_byte >= silence) {
            const std::vector<std::uint8_t> request = framer_.Silence();
            if (!request.empty()) ServeSerial(request, last_byte);
        }
        if (network_.Pending() && Clock::now() - last_network_byte >= pause) {
            for (const NetworkRequest& request : network_.Pause())
                ServeNetwork(request, last_network_byte);
        }
        if ((fds[0].revents & POLLIN) != 0) {
            char byte = 0;
            [[maybe_unused]] const ssize_t n = read(wake_[0], &byte, 1);
        }
        const std::uint64_t pass = ++passes_;
        if (!framer_.Pending() && !network_.Pending() && Drained(line_fd) &&
            Drained(network_.ConnectionFd())) {
            idle_pass_ = pass;
        }
    }
}

bool SimBus::Settle() {
    // A pass under way may have begun before the call; the one after it has not.
    const std::uint64_t fresh = passes_ + 2;
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (idle_pass_ < fresh) {
        if (!thread_.joinable() || Clock::now() >= until) return false;
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = write(wake_[1], &byte, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool SimBus::HearSerial(Clock::time_point& last_byte) {
    std::uint8_t buffer[512];
    const ssize_t n = read(line_->Fd(), buffer, sizeof buffer);
    if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR);
    const std::span<const std::uint8_t> bytes(buffer, static_cast<std::size_t>(n));
    last_byte = Clock::now();
    const SimSwitches s = Switches();
    // The master's own adapter echoes what it sends, whoever listens.
    if (s.echo) WriteAll(line_->Fd(), bytes);
    // At a speed other than their own the stand-ins hear only noise.
    if (s.strict_baud && options_.port.empty() && line_->Timing().baud != options_.baud) {
        return true;
    }
    for (const auto& request : framer_.Push(bytes))
        ServeSerial(request, last_byte);
    return true;
}

void SimBus::HearNetwork(Clock::time_point& last_byte) {
    std::vector<std::uint8_t> bytes;
    network_.Read(bytes);
    if (bytes.empty()) return;
    last_byte = Clock::now();
    // A gateway ends the echo at its serial side; a transparent converter passes it on.
    if (Switches().echo && !network_.modbus_tcp()) WriteAll(network_.ConnectionFd(), bytes);
    for (const NetworkRequest& request : network_.Take(bytes))
        ServeNetwork(request, last_byte);
}

void SimBus::ServeSerial(std::span<const std::uint8_t> request, Clock::time_point received) {
    const Outgoing out = Answer(request, received, line_->Timing());
    Deliver(line_->Fd(), out.reply, out);
    // A pseudo-terminal's speed is the client's to choose.
    if (out.line_change && !options_.port.empty()) line_->SetFormat(*out.line_change);
}

void SimBus::ServeNetwork(const NetworkRequest& request, Clock::time_point received) {
    // The converter's serial side runs at the stand-ins' own speed, 8N1.
    const Outgoing out = Answer(request.rtu, received, {options_.baud, 10});
    Deliver(network_.ConnectionFd(), network_.ReplyBytes(out.reply, request), out);
}

SimBus::Outgoing SimBus::Answer(std::span<const std::uint8_t> request, Clock::time_point received,
                                const LineTiming& timing) {
    const double seconds = std::chrono::duration<double>(received - started_).count();
    Outgoing out;
    std::lock_guard lock(mutex_);
    ++request_count_;
    request_times_.push_back(received);
    if (request_times_.size() > kRequestLog) request_times_.pop_front();
    RequestHead head{request[0], request[1]};
    if (request.size() >= 6) {
        head.start = static_cast<std::uint16_t>(request[2] << 8 | request[3]);
        head.count = static_cast<std::uint16_t>(request[4] << 8 | request[5]);
    }
    request_heads_.push_back(head);
    if (request_heads_.size() > kRequestLog) request_heads_.pop_front();
    request_frames_.emplace_back(request.begin(), request.end());
    if (request_frames_.size() > kRequestLog) request_frames_.pop_front();
    out.reply = slave_.Handle(request, options_.switches, seconds);
    out.line_change = slave_.TakeLineChange();
    SimSwitches& s = options_.switches;
    std::int64_t delay_us = s.turnaround_us + WireTimeUs(out.reply.size(), timing);
    if (s.wire_time) delay_us += WireTimeUs(request.size(), timing);
    if (ReplyFaultDue(s.late_reply)) delay_us += s.late_reply.delay_us;
    if (ReplyFaultDue(s.repeat_reply)) out.repeat_us = s.repeat_reply.delay_us;
    out.at = received + std::chrono::microseconds(delay_us);
    out.dribble_us = s.dribble_us;
    return out;
}

void SimBus::Deliver(int fd, std::span<const std::uint8_t> bytes, const Outgoing& out) {
    if (bytes.empty()) return;
    SleepUntil(out.at);
    Transmit(fd, bytes, out.dribble_us, stop_);
    if (out.repeat_us) {
        // The bus is held meanwhile: the next request waits, as behind a busy device.
        SleepUntil(Clock::now() + std::chrono::microseconds(*out.repeat_us));
        Transmit(fd, bytes, out.dribble_us, stop_);
    }
}

}  // namespace veltrona::sim
