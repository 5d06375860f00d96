#pragma once

#include <cstddef>
#include <cstdint>

#include "link/device_model.h"
#include "link/frame_slot.h"

namespace veltrona {

// Modbus RTU requests and replies. Both BuildRequest and ParseReply run on the thread that owns
// the device models: the port worker's while it runs.
//
// A request is sound when (A the model's address, S start, N count of the transaction record):
//   3, 12  the current block exists (model.CurrentBlock() is not null) and S..S+N-1 are 16-bit
//          register addresses within its registers;
//   26     the buffer selector is 0 or 1 and S..S+N-1 map into that information buffer
//          (11 or 18 words, index S - the buffer's start register);
//   33     S >= B (program base), image[S-B .. S-B+N-1] exists and the flash bytes from
//          B + 2(S-B) on have 32-bit addresses;
//   32, 34, 35  the model has a bootloader record (for 26 and 33 too);
// and, for 3, 12, 26 and 33, 1 <= N <= 125 (reads: the 5 + 2N byte reply must fit a slot) or
// 123 (12 and 33: the 9 + 2N byte request must fit). Any other operation code is not sound.

// CRC-16/MODBUS (reflected 0xA001, initial 0xFFFF, no final XOR), table-driven. 0xFFFF for
// length 0.
[[nodiscard]] std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t length);

// True when the last two bytes, low byte first, are the CRC of the bytes before them. A frame
// shorter than 3 bytes (or null) fails.
[[nodiscard]] bool CheckCrc(const std::uint8_t* frame, std::size_t length);

// Builds the request of the model's transaction record into the slot and sets the awaiting-
// reply bit (state bit 3). A request that is not sound (above), or whose frame would not fit
// min(slot.capacity, 256) bytes, sends nothing: slot length 0 and the awaiting-reply bit
// cleared (so no reply can be taken for it). Code 12 clears the write-done bit of each
// register it puts into the frame.
void BuildRequest(DeviceModel& model, FrameSlot& slot);

// Checks a received frame against the model's outstanding request and applies it; true when
// the reply was taken (the awaiting-reply bit is then cleared). In order:
//   1. the slot did not overflow, slot.length is 1 to min(slot.capacity, 256) and byte 0 is
//      the model's address;
//   2. the CRC checks over slot.length bytes;
//   -  the frame has at least 4 bytes, and the function byte without bit 7 is the function the
//      operation sends (3 and 26: 0x03, 12: 0x10, 32: 0x20, 33: 0x21, 34: 0x30, 35: 0x31);
//      another frame is refused with nothing changed;
//   -  a frame with bit 7 of the function byte set is an exception reply: exactly 5 bytes and
//      an exception code other than 0, or it is refused with nothing changed (never read as
//      data); a frame without bit 7 has at least 5 bytes unless it answers 0x21;
//   3. the exception code E (byte 2 of an exception reply, else 0) is stored in the
//      transaction record, whatever the remaining checks decide;
//   4. the awaiting-reply bit is set, the request is sound (above) and the frame has the
//      reply's length: E != 0 exactly 5 bytes; E == 0 exactly 5 + 2N for codes 3 and 26, at
//      least 8 for 12, 6 for 32 and 35, 5 for 34 and 4 for 33 (0x21 replies carry "any data",
//      none at all included). A read reply's byte count (byte 2) must be 2N: a reply whose
//      count names other registers is malformed, whatever its length; its N values are read
//      from byte 3 on. A reply to 12 without an exception echoes the request's start
//      address and count (bytes 2 to 5); another echo answers some other write and is refused.
//   5. the reply is applied to the block or bootloader record and the awaiting bit cleared.
// A refused reply changes nothing but the exception code of step 3. With kHold, a read reply
// (code 3) is checked and taken, but its values are left for StoreReadValues, so that they
// reach the registers only once the line has shown the transaction clean.
enum class ReadValues : std::uint8_t { kStore, kHold };
[[nodiscard]] bool ParseReply(DeviceModel& model, const FrameSlot& slot,
                              ReadValues values = ReadValues::kStore);

// Stores the values of a read reply that ParseReply took with kHold; the model's transaction
// record and current block must name the request as they did then.
void StoreReadValues(DeviceModel& model, const FrameSlot& slot);

// An exception reply that a Modbus gateway sends on the device's behalf (0x0A path
// unavailable, 0x0B target did not respond) from the model's address, CRC checked: the device
// itself did not answer.
[[nodiscard]] bool IsGatewayFailure(const DeviceModel& model, const FrameSlot& slot);
[[nodiscard]] inline bool IsGatewayException(std::uint8_t code) {
    return code == 0x0A || code == 0x0B;
}

// The length of the whole reply to a request, judged from the first bytes received (the
// function byte tells an exception reply): read 5 + 2N, write 8, exception 5, 0x20 6, 0x30 5,
// 0x31 6. 0 while it cannot be known: fewer than two bytes yet, a request too short to name
// its count, or a 0x21 reply, whose data length the loader chooses.
[[nodiscard]] std::size_t ExpectedReplyLength(const std::uint8_t* request,
                                              std::size_t request_length, const std::uint8_t* reply,
                                              std::size_t received);

// With frame end by length: how many of the bytes received so far form the whole reply, by
// its expected length and CRC, or 0 while they do not. What follows the reply is no part of
// it. A 0x21 reply, whose length the loader chooses, ends at its first length of 4 bytes or
// more whose CRC checks (a longer reply then leaves a stray frame behind, which the loader
// run notices).
[[nodiscard]] std::size_t ReplyEnd(const std::uint8_t* request, std::size_t request_length,
                                   const std::uint8_t* reply, std::size_t received);

}  // namespace veltrona
