#include "link/frame_receiver.h"

#include <algorithm>
#include <cstring>

#include "link/frames.h"

namespace veltrona {
namespace {

void Release(FrameSlot& slot) {
    slot.length = 0;
    slot.ready = false;
    slot.overflowed = false;
}

}  // namespace

void FrameReceiver::Configure(std::int64_t silence_micros, bool by_length) {
    silence_micros_ = silence_micros;
    by_length_ = by_length;
}

void FrameReceiver::Clear() {
    for (FrameSlot& slot : ring_)
        Release(slot);
    read_ = 0;
    write_ = 0;
    silence_.Disarm();
    echo_owed_ = 0;
}

void FrameReceiver::ExpectEcho(std::size_t length) {
    echo_taken_ = 0;
    echo_owed_ = length;
}

bool FrameReceiver::Take(const std::uint8_t* bytes, std::size_t count, const FrameSlot& request,
                         std::int64_t now, Stamp stamp) {
    const std::size_t echo = TakeEcho(bytes, count, request);
    if (echo == count) return false;  // the echo alone: no frame has begun
    FrameSlot& slot = ring_[write_];
    const std::size_t room = slot.capacity - slot.length;
    const std::size_t kept = std::min(count - echo, room);
    if (kept < count - echo) slot.overflowed = true;
    std::memcpy(slot.data + slot.length, bytes + echo, kept);
    slot.length = static_cast<std::uint16_t>(slot.length + kept);
    silence_.Arm(now, silence_micros_);
    if (by_length_) EndRepliesByLength(request, now, stamp);
    return true;
}

void FrameReceiver::EndBySilence(std::int64_t now, Stamp stamp) {
    if (silence_.Due(now)) CloseFrame(stamp);
}

const FrameSlot* FrameReceiver::Front() const {
    return ring_[read_].ready ? &ring_[read_] : nullptr;
}

void FrameReceiver::Pop() {
    Release(ring_[read_]);
    read_ = static_cast<std::uint16_t>((read_ + 1) % ring_.size());
}

// An echo that differs is no echo: what matched goes back in front of the bytes, which are
// then framed as they are (a reply that came without its echo is taken; anything else is
// refused and counted dropped).
std::size_t FrameReceiver::TakeEcho(const std::uint8_t* bytes, std::size_t count,
                                    const FrameSlot& request) {
    std::size_t taken = 0;
    while (echo_owed_ > 0 && taken < count) {
        if (bytes[taken] != request.data[echo_taken_]) {
            FrameSlot& slot = ring_[write_];
            const std::size_t back =
                std::min<std::size_t>(echo_taken_, slot.capacity - slot.length);
            std::memcpy(slot.data + slot.length, request.data, back);
            slot.length = static_cast<std::uint16_t>(slot.length + back);
            echo_owed_ = 0;
            return taken;
        }
        ++taken;
        ++echo_taken_;
        --echo_owed_;
    }
    return taken;
}

// A reply ends at its length; what follows it in the same bytes is a frame of its own (a
// copy of the reply ends at its length too, so that it is heard and dropped at once).
void FrameReceiver::EndRepliesByLength(const FrameSlot& request, std::int64_t now, Stamp stamp) {
    for (;;) {
        FrameSlot& slot = ring_[write_];
        if (slot.overflowed) return;
        const std::size_t end = ReplyEnd(request.data, request.length, slot.data, slot.length);
        if (end == 0) return;
        const std::size_t rest = slot.length - end;
        slot.length = static_cast<std::uint16_t>(end);
        CloseFrame(stamp);
        if (rest == 0) return;
        FrameSlot& next = ring_[write_];
        std::memcpy(next.data, slot.data + end, rest);
        next.length = static_cast<std::uint16_t>(rest);
        silence_.Arm(now, silence_micros_);
    }
}

void FrameReceiver::CloseFrame(Stamp stamp) {
    silence_.Disarm();
    FrameSlot& slot = ring_[write_];
    slot.stamp = stamp;
    slot.ready = true;
    write_ = static_cast<std::uint16_t>((write_ + 1) % ring_.size());
}

}  // namespace veltrona
