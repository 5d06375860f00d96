#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace veltrona {

// Modbus TCP's header before the PDU: transaction id, protocol 0, length of what follows
// (unit id and PDU), unit id; big-endian, no CRC.
inline constexpr std::size_t kMbapHeaderSize = 7;
// The longest PDU an RTU frame can carry (256 bytes less address and CRC).
inline constexpr std::size_t kMaxPduSize = 253;

// The MBAP frame of an RTU frame (address, PDU, CRC): the address becomes the unit id and the
// CRC is left off. Empty for a frame too short to hold a function code.
std::vector<std::uint8_t> MbapFromRtu(const std::uint8_t* rtu, std::size_t length,
                                      std::uint16_t transaction);

struct MbapFrame {
    std::uint16_t transaction = 0;
    std::vector<std::uint8_t> rtu;  // unit id as the address, the PDU, the CRC added
};

// Cuts a TCP byte stream into MBAP frames, each ended by its length field and never by a
// pause. A header that no Modbus TCP peer sends (another protocol id, a length outside
// 2..254) leaves no way to find the next frame: the reader is then broken for good.
class MbapReader {
  public:
    void Feed(const std::uint8_t* bytes, std::size_t count);
    // The next whole frame, in order; nullopt while none is complete.
    std::optional<MbapFrame> Next();
    bool broken() const { return broken_; }
    void Reset();

  private:
    std::vector<std::uint8_t> buffer_;
    bool broken_ = false;
};

}  // namespace veltrona
