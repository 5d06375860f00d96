#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "link/frame_slot.h"
#include "link/transaction_timers.h"

namespace veltrona {

// Silence that ends a received frame.
inline constexpr std::int64_t kFrameSilenceMicros = 32000;

// The bytes heard on the line cut into frames. The adapter's echo of the request is taken out
// first; a frame ends after a silence, or, where the request tells its reply's length, as
// soon as the reply is whole. It keeps no clock and starts no thread: every call is given the
// time, the link's microseconds and the wall time a frame ending is stamped with.
class FrameReceiver {
  public:
    using Stamp = std::chrono::system_clock::time_point;

    // The silence that ends a frame; by_length ends a reply at its length too.
    void Configure(std::int64_t silence_micros, bool by_length);
    // Nothing heard so far counts: no frame under way or waiting, no echo owed.
    void Clear();
    // The request was just written through an adapter that sends it back: its bytes come first.
    void ExpectEcho(std::size_t length);
    // Bytes read off the line, with the request out (whose echo and reply they may be). True
    // when any byte past the echo was taken into a frame.
    [[nodiscard]] bool Take(const std::uint8_t* bytes, std::size_t count, const FrameSlot& request,
                            std::int64_t now, Stamp stamp);
    // Ends the frame under way once its silence has passed.
    void EndBySilence(std::int64_t now, Stamp stamp);

    // A frame has begun and not yet ended.
    [[nodiscard]] bool arriving() const { return silence_.armed; }
    [[nodiscard]] const Wait& silence() const { return silence_; }
    // The oldest frame ended and not yet taken; null when there is none.
    [[nodiscard]] const FrameSlot* Front() const;
    // The front frame is done with: its slot is free again.
    void Pop();

  private:
    [[nodiscard]] std::size_t TakeEcho(const std::uint8_t* bytes, std::size_t count,
                                       const FrameSlot& request);
    void EndRepliesByLength(const FrameSlot& request, std::int64_t now, Stamp stamp);
    void CloseFrame(Stamp stamp);

    std::array<FrameSlot, 256> ring_;
    std::uint16_t read_ = 0;
    std::uint16_t write_ = 0;
    // How much of the request just written the adapter's echo has sent and still owes.
    std::size_t echo_taken_ = 0;
    std::size_t echo_owed_ = 0;
    Wait silence_;
    std::int64_t silence_micros_ = 0;
    bool by_length_ = false;
};

}  // namespace veltrona
