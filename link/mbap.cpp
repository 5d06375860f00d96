/*
 * Converts between RTU frames and Modbus TCP frames. MbapFromRtu drops the CRC and puts the
 * seven-byte header in front; MbapReader buffers the stream bytes fed to it and cuts frames by the
 * header's length field, adding a freshly computed CRC so each comes out as an RTU frame. After
 * one bad header it ignores all input until Reset.
 */
#include "link/mbap.h"

#include "link/frames.h"

namespace veltrona {
namespace {

constexpr std::size_t kCrcSize = 2;
// The length field counts the unit id and at least a function code.
constexpr std::uint16_t kMinLengthField = 2;
constexpr std::uint16_t kMaxLengthField = 1 + kMaxPduSize;

std::uint16_t BigEndian(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace

std::vector<std::uint8_t> MbapFromRtu(const std::uint8_t* rtu, std::size_t length,
                                      std::uint16_t transaction) {
    // Needs address, function code and CRC: length 4 gives a one-byte PDU, while length 257 gives
    // 254 and is refused; the subtraction only runs once length is at least 4.
    if (length < 2 + kCrcSize || length - kCrcSize - 1 > kMaxPduSize) return {};
    const std::size_t pdu = length - kCrcSize - 1;
    std::vector<std::uint8_t> out;
    out.reserve(kMbapHeaderSize + pdu);
    PutBigEndian(out, transaction);
    PutBigEndian(out, 0);
    PutBigEndian(out, static_cast<std::uint16_t>(pdu + 1));
    out.insert(out.end(), rtu, rtu + 1 + pdu);
    return out;
}

void MbapReader::Feed(const std::uint8_t* bytes, std::size_t count) {
    if (!broken_) buffer_.insert(buffer_.end(), bytes, bytes + count);
}

std::optional<MbapFrame> MbapReader::Next() {
    if (broken_ || buffer_.size() < kMbapHeaderSize) return std::nullopt;
    const std::uint16_t protocol = BigEndian(buffer_.data() + 2);
    const std::uint16_t length = BigEndian(buffer_.data() + 4);
    if (protocol != 0 || length < kMinLengthField || length > kMaxLengthField) {
        broken_ = true;
        buffer_.clear();
        return std::nullopt;
    }
    // The unit id is both the header's last byte and counted in length: length 6 makes a 12-byte
    // frame.
    const std::size_t whole = kMbapHeaderSize - 1 + length;
    if (buffer_.size() < whole) return std::nullopt;
    MbapFrame frame;
    frame.transaction = BigEndian(buffer_.data());
    frame.rtu.assign(buffer_.begin() + kMbapHeaderSize - 1, buffer_.begin() + whole);
    const std::uint16_t crc = Crc16(frame.rtu.data(), frame.rtu.size());
    // Low byte first, as in an RTU frame.
    frame.rtu.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.rtu.push_back(static_cast<std::uint8_t>(crc >> 8));
    buffer_.erase(buffer_.begin(), buffer_.begin() + whole);
    return frame;
}

void MbapReader::Reset() {
    buffer_.clear();
    broken_ = false;
}

}  // namespace veltrona
