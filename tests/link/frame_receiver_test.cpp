/*
 * Checks FrameReceiver, which gathers bytes read from the line into frames. A frame ends after a
 * silence longer than kSilence, or, in length mode, as soon as the bytes reach the length a reply
 * to the request needs. When an echo is expected, the copy of the request an echoing adapter sends
 * back is dropped, but only when the bytes match it. Each case feeds timed arrivals, looks once
 * more for a silence at its end, then drains the queue through Front and Pop.
 */
#include "link/frame_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "link/frames.h"

namespace veltrona {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A gap must exceed this to end a frame. A look exactly 1000 after the last byte closes nothing, a
// tail arriving 900 later joins the frame, and one arriving 1001 later starts a new frame.
constexpr std::int64_t kSilence = 1000;

Bytes WithCrc(Bytes bytes) {
    const std::uint16_t crc = Crc16(bytes.data(), bytes.size());
    bytes.push_back(static_cast<std::uint8_t>(crc));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Bytes kRequest = WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
const Bytes kReply = WithCrc({0x01, 0x03, 0x02, 0x00, 0x2A});
const Bytes kHead(kReply.begin(), kReply.begin() + 3);
const Bytes kTail(kReply.begin() + 3, kReply.end());
const Bytes kReqHead(kRequest.begin(), kRequest.begin() + 3);
const Bytes kReqTail(kRequest.begin() + 3, kRequest.end());
// The request's first three bytes followed by a reply: the burst starts like an echo but differs,
// so it all comes back as one frame.
const Bytes kStray = Join({kReqHead, kReply});
const Bytes kLong(300, 0x11);
// What one frame keeps of the 300-byte burst, flagged as overflowed.
const Bytes kLongKept(kLong.begin(), kLong.begin() + kFrameCapacity);

enum Mode { kPlain, kEcho, kLength };

struct Arrival {
    Bytes bytes;
    std::int64_t at;
};

struct Case {
    const char* what;
    Mode mode;
    std::vector<Arrival> arrivals;
    std::int64_t end;  // the last look for a silence
    std::vector<Bytes> frames;
    std::size_t overflowed = 0;
};

TEST(FrameReceiver, CutsArrivalsIntoFrames) {
    const Case cases[] = {
        {"ends by silence", kPlain, {{kReply, 0}}, 2000, {kReply}},
        {"not before the silence", kPlain, {{kReply, 0}}, kSilence, {}},
        {"split reply joined", kPlain, {{kHead, 0}, {kTail, 900}}, 2000, {kReply}},
        {"pause splits", kPlain, {{kHead, 0}, {kTail, 1001}}, 3000, {kHead, kTail}},
        {"echo taken out", kEcho, {{Join({kRequest, kReply}), 0}}, 2000, {kReply}},
        {"echo split", kEcho, {{kReqHead, 0}, {Join({kReqTail, kReply}), 9}}, 2000, {kReply}},
        {"echo alone is no frame", kEcho, {{kRequest, 0}}, 5000, {}},
        {"differing echo goes back", kEcho, {{kStray, 0}}, 2000, {kStray}},
        {"reply without its echo", kEcho, {{kReply, 0}}, 2000, {kReply}},
        {"by length at once", kLength, {{kReply, 0}}, 0, {kReply}},
        {"by length two replies", kLength, {{Join({kReply, kReply}), 0}}, 0, {kReply, kReply}},
        {"by length rest waits", kLength, {{Join({kReply, {0x55}}), 0}}, 2000, {kReply, {0x55}}},
        {"by length split reply", kLength, {{kHead, 0}, {kTail, 500}}, 500, {kReply}},
        {"overflow keeps what fits", kLength, {{kLong, 0}}, 2000, {kLongKept}, 1},
    };
    for (const Case& c : cases) {
        FrameReceiver receiver;
        receiver.Configure(kSilence, c.mode == kLength);
        receiver.Clear();
        // The expected echo is the request's 8 bytes.
        if (c.mode == kEcho) receiver.ExpectEcho(kRequest.size());
        FrameSlot request;
        std::copy(kRequest.begin(), kRequest.end(), request.data);
        request.length = static_cast<std::uint16_t>(kRequest.size());
        const auto stamp = [](std::int64_t at) {
            return FrameReceiver::Stamp(std::chrono::microseconds(at));
        };
        for (const Arrival& arrival : c.arrivals) {
            // Looking for a silence before each arrival lets a gap close the pending frame before
            // the new bytes join it.
            receiver.EndBySilence(arrival.at, stamp(arrival.at));
            (void)receiver.Take(arrival.bytes.data(), arrival.bytes.size(), request, arrival.at,
                                stamp(arrival.at));
        }
        // The length-mode cases end at 0 or at their last arrival, so their frames come out with
        // no silence at all.
        receiver.EndBySilence(c.end, stamp(c.end));
        std::vector<Bytes> frames;
        std::size_t overflowed = 0;
        while (const FrameSlot* slot = receiver.Front()) {
            frames.emplace_back(slot->data, slot->data + slot->length);
            overflowed += slot->overflowed ? 1 : 0;
            receiver.Pop();
        }
        EXPECT_EQ(frames, c.frames) << c.what;
        EXPECT_EQ(overflowed, c.overflowed) << c.what;
    }
}

}  // namespace
}  // namespace veltrona
