#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "link/link_client.h"
#include "link/port_worker.h"

namespace veltrona::bench {

// Sums each transaction's measured period (request to next request) and what the line allows
// for it: both frames' characters at the rate, the stand-in's turnaround, the silence that ends
// a frame and the rest after it.
struct PeriodClient final : LinkClient {
    PeriodClient(int baud, std::int64_t turnaround_us, std::int64_t rest_us)
        : baud(baud), turnaround_us(turnaround_us), rest_us(rest_us) {}

    static constexpr int kBitsPerChar = 10;
    const int baud;
    const std::int64_t turnaround_us;
    const std::int64_t rest_us;
    std::int64_t last_sent = 0;
    std::size_t last_request = 0;
    std::size_t last_reply = 0;
    double measured_us = 0;
    double expected_us = 0;
    std::size_t transactions = 0;

    // The frame's own stamp: the client hears of a request some time after it went out.
    void OnSent(std::size_t, const FrameSlot& frame) override {
        const std::int64_t now =
            std::chrono::duration_cast<std::chrono::microseconds>(frame.stamp.time_since_epoch())
                .count();
        if (last_sent != 0 && last_reply != 0) {
            measured_us += static_cast<double>(now - last_sent);
            expected_us +=
                static_cast<double>(last_request + last_reply) * kBitsPerChar * 1e6 / baud +
                static_cast<double>(turnaround_us + kFrameSilenceMicros + rest_us);
            ++transactions;
        }
        last_sent = now;
        last_request = frame.length;
        last_reply = 0;
    }
    void OnReceived(const FrameSlot& frame) override { last_reply = frame.length; }
};

}  // namespace veltrona::bench
