/*
 * Turns raw bytes from a line into Modbus RTU requests and answers them for the devices attached
 * at bus addresses. RtuFramer keeps a byte buffer across Push calls. It drops bytes that cannot
 * start a request, cuts out each whole frame whose CRC checks, and relies on Silence to end frames
 * of unknown length. RtuSlave::Handle takes one frame and answers for the unmuted devices at its
 * address, through an open loader, a register read or write, or an exception. Test switches can
 * silence, spoil or corrupt those replies, and a link change from a write is held for
 * TakeLineChange.
 */
#include "sim/rtu_slave.h"

#include <algorithm>
#include <utility>

#include "link/frames.h"

namespace veltrona::sim {
namespace {

constexpr std::uint8_t kRead = 0x03;
constexpr std::uint8_t kWrite = 0x10;
constexpr std::uint8_t kFlashErase = 0x20;
constexpr std::uint8_t kFlashProgram = 0x21;
constexpr std::uint8_t kLoaderOpen = 0x30;
constexpr std::uint8_t kLoaderClose = 0x31;

// Bytes beyond this many cannot all belong to one frame.
constexpr std::size_t kMaxFrame = 256;
// 125 registers is 250 data bytes, giving a read reply of 255 bytes. 123 registers is 246 data
// bytes plus 9 framing bytes, giving a write request of 255 bytes.
constexpr std::uint16_t kMaxReadCount = 125;
constexpr std::uint16_t kMaxWriteCount = 123;

// An address byte or function code that no request can carry.
bool CannotStart(std::span<const std::uint8_t> head) {
    // Refuses address 0 and any address above 247. With a second byte, it also refuses function 0
    // and any function code with the top bit set, which marks an exception reply.
    if (head[0] == 0 || head[0] > 247) return true;
    return head.size() > 1 && (head[1] == 0 || (head[1] & 0x80) != 0);
}

std::uint16_t Word(std::span<const std::uint8_t> f, std::size_t at) {
    // Big-endian: bytes 0x12 0x34 give 0x1234.
    return static_cast<std::uint16_t>(f[at] << 8 | f[at + 1]);
}

void AppendWord(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

template <typename Rule>
bool Overlaps(const Rule& r, std::uint32_t start, std::uint32_t count) {
    // Compares the rule's inclusive range first..last with the request's half-open
    // start..start+count. A rule 10..12 overlaps start 8 with count 3, but not with count 2.
    return start <= r.last && start + count > r.first;
}

// The write's echo as a device answers one it did not carry out: from another address, with
// a start it was not asked for, or with a CRC that does not check.
std::vector<std::uint8_t> SpoiledWriteReply(std::span<const std::uint8_t> request,
                                            SpoiledReply how) {
    // The first six bytes are address, function, start and count, which a write's echo repeats.
    std::vector<std::uint8_t> reply(request.begin(), request.begin() + 6);
    // Moves to the next address, wrapping 247 back to 1, so it never equals the request's: 5 gives
    // 6, and 247 gives 1.
    if (how == SpoiledReply::kAddress) reply[0] = static_cast<std::uint8_t>(reply[0] % 247 + 1);
    if (how == SpoiledReply::kStart) reply[2] = reply[3] = 0;
    std::uint16_t crc = Crc16(reply.data(), reply.size());
    // Inverting every bit yields a CRC that cannot check.
    if (how == SpoiledReply::kCrc) crc = static_cast<std::uint16_t>(~crc);
    reply.push_back(static_cast<std::uint8_t>(crc));
    reply.push_back(static_cast<std::uint8_t>(crc >> 8));
    return reply;
}

}  // namespace

int RequestLength(std::span<const std::uint8_t> head) {
    // Returns 0 when more bytes are needed to know the length, and -1 for a function whose length
    // only silence can end.
    if (head.size() < 2) return 0;
    switch (head[1]) {
        case kRead:
            return 8;
        case kFlashErase:
        case kLoaderOpen:
        case kLoaderClose:
            return 5;
        case kWrite:
        case kFlashProgram:
            // Byte 6 is the data byte count; 7 header bytes and 2 CRC bytes are added. Writing 2
            // registers gives a count byte of 4 and a length of 13.
            return head.size() < 7 ? 0 : 9 + head[6];
        default:
            return -1;
    }
}

namespace {

// The offset, from `from` on, of the first whole request of known length with a good CRC;
// the size of the bytes when there is none.
std::size_t FindRequest(std::span<const std::uint8_t> bytes, std::size_t from) {
    // A candidate needs at least 4 bytes, and its length must already be known, to be taken.
    for (std::size_t at = from; at + 4 <= bytes.size(); ++at) {
        const auto head = bytes.subspan(at);
        const int length = RequestLength(head);
        if (!CannotStart(head) && length > 0 && static_cast<std::size_t>(length) <= head.size() &&
            CheckCrc(head.data(), static_cast<std::size_t>(length))) {
            return at;
        }
    }
    return bytes.size();
}

}  // namespace

std::vector<std::vector<std::uint8_t>> RtuFramer::Push(std::span<const std::uint8_t> bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    std::vector<std::vector<std::uint8_t>> frames;
    while (!pending_.empty()) {
        // Bytes that cannot start a request are dropped one at a time until the buffer lines up on
        // a plausible head.
        if (CannotStart(pending_)) {
            pending_.erase(pending_.begin());
            continue;
        }
        const int length = RequestLength(pending_);
        if (length < 0) {
            // Only silence ends it, unless it was junk in front of a whole request.
            const std::size_t next = FindRequest(pending_, 1);
            if (next < pending_.size()) {
                pending_.erase(pending_.begin(),
                               pending_.begin() + static_cast<std::ptrdiff_t>(next));
                continue;
            }
            // Nothing longer than a frame can be one: keep only its most recent bytes.
            if (pending_.size() > kMaxFrame) {
                pending_.erase(pending_.begin(), pending_.end() - kMaxFrame);
            }
            break;
        }
        const auto needed = static_cast<std::size_t>(length);
        // A length of 0, or too few bytes, waits for the next Push.
        if (length == 0 || pending_.size() < needed) break;
        // A bad CRC drops only the first byte, so a request starting inside the failed span is
        // still found on a later pass.
        if (CheckCrc(pending_.data(), needed)) {
            frames.emplace_back(pending_.begin(), pending_.begin() + length);
            pending_.erase(pending_.begin(), pending_.begin() + length);
        } else {
            pending_.erase(pending_.begin());
        }
    }
    return frames;
}

std::vector<std::uint8_t> RtuFramer::Silence() {
    std::vector<std::uint8_t> frame;
    // Only an unknown-function frame of at least 4 bytes with a good CRC is released. A
    // known-length request that is still incomplete is discarded.
    if (pending_.size() >= 4 && RequestLength(pending_) < 0 &&
        CheckCrc(pending_.data(), pending_.size())) {
        frame = std::move(pending_);
    }
    pending_.clear();
    return frame;
}

void RtuSlave::Attach(DeviceId id, SimDevice& device, std::uint8_t address) {
    // The device is held by pointer, so it must outlive this slave. Several slots may share an
    // address.
    slots_.push_back({id, &device, address});
}

std::uint8_t RtuSlave::Address(DeviceId id) const {
    const auto slot =
        std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.id == id; });
    // Returns 0 for an id never attached, an address no request can carry.
    return slot == slots_.end() ? 0 : slot->address;
}

void RtuSlave::SetAddress(DeviceId id, std::uint8_t address) {
    for (Slot& s : slots_) {
        // Every slot with this id changes, so an id attached twice moves both.
        if (s.id == id) s.address = address;
    }
}

std::optional<LinkSettings> RtuSlave::TakeLineChange() {
    // Hands back the pending change once and clears it.
    return std::exchange(line_change_, std::nullopt);
}

std::vector<std::uint8_t> RtuSlave::Handle(std::span<const std::uint8_t> request,
                                           const SimSwitches& switches, double seconds) {
    const int length = RequestLength(request);
    // Frames under 4 bytes, of the wrong length for a known function, or with a bad CRC get no
    // reply. Unknown functions of any length pass here and later get an illegal-function
    // exception.
    if (request.size() < 4 || (length > 0 && request.size() != static_cast<std::size_t>(length)) ||
        !CheckCrc(request.data(), request.size())) {
        return {};
    }
    const std::uint8_t address = request[0];
    const std::uint8_t function = request[1];
    std::vector<Slot*> here;
    for (Slot& s : slots_) {
        // Muted devices count as absent. With none left there is no reply at all, as if no device
        // were at that address.
        if (s.address == address && !switches.muted[static_cast<std::size_t>(s.id)]) {
            here.push_back(&s);
        }
    }
    if (here.empty()) return {};

    // The reply_address switch answers from a different address than the one asked.
    std::vector<std::uint8_t> reply{switches.reply_address.value_or(address)};
    auto exception = [&](std::uint8_t code) {
        reply.push_back(static_cast<std::uint8_t>(function | 0x80));
        reply.push_back(code);
    };

    // An open loader answers for everything at its address.
    std::optional<LoaderAnswer> loader;
    for (Slot* s : here) {
        // The first attached device whose loader claims the request answers, and later devices are
        // not asked.
        loader = s->device->Loader(request);
        if (loader) break;
    }
    if (loader) {
        if (loader->silent) return {};
        reply.insert(reply.end(), loader->body.begin(), loader->body.end());
    } else if (function == kRead || function == kWrite) {
        const std::uint16_t start = Word(request, 2);
        const std::uint16_t count = Word(request, 4);
        const bool write = function == kWrite;
        // Checks run in a fixed order of precedence: silent ranges, then a spoiled write echo,
        // then count errors, forced exceptions and address errors.
        if (std::any_of(switches.silent.begin(), switches.silent.end(),
                        [&](const RegisterRange& r) { return Overlaps(r, start, count); })) {
            return {};
        }
        if (write && switches.spoiled && Overlaps(switches.spoiled->range, start, count)) {
            return SpoiledWriteReply(request, switches.spoiled->how);
        }
        const auto rule =
            std::find_if(switches.exceptions.begin(), switches.exceptions.end(),
                         [&](const ExceptionRule& r) { return Overlaps(r, start, count); });
        // Ties go to the device attached first, the same answer every time.
        Slot* owner = nullptr;
        const BlockLayout* block = nullptr;
        for (Slot* s : here) {
            const BlockLayout* b = s->device->FindBlock(start, count);
            // The smallest covering block wins, so a 4-register block is chosen over a
            // 100-register one.
            if (b != nullptr && (block == nullptr || b->count < block->count)) {
                block = b;
                owner = s;
            }
        }
        SimDevice* device = owner != nullptr ? owner->device : nullptr;
        // A write must carry a byte count of twice the register count. A 3-register write with a
        // count byte of 4 gets illegal value, even when its range is writable.
        if (count == 0 || count > (write ? kMaxWriteCount : kMaxReadCount) ||
            (write && request[6] != 2 * count)) {
            exception(kIllegalValue);
        } else if (rule != switches.exceptions.end()) {
            exception(rule->code);
        } else if (block == nullptr || (write && (block->access & kAccessWrite) == 0)) {
            exception(kIllegalAddress);
        } else if (write) {
            std::vector<std::uint16_t> values(count);
            // Register values start at byte 7, after the byte count.
            for (std::uint16_t i = 0; i < count; ++i)
                values[i] = Word(request, 7 + 2 * i);
            // Values are stored only after the device accepts them, so a refused write changes
            // nothing.
            if (const std::uint8_t refused = device->RefuseWrite(start, values); refused != 0) {
                exception(refused);
            } else {
                for (std::uint16_t i = 0; i < count; ++i)
                    device->Set(static_cast<std::uint16_t>(start + i), values[i]);
                device->Written(start, count, seconds);
                // The echo is request bytes 1 to 5: function, start and count.
                reply.insert(reply.end(), request.begin() + 1, request.begin() + 6);
                if (const auto link = device->TakeLinkChange()) {
                    // The device answers at its new address from now on, while the line settings
                    // wait for TakeLineChange.
                    owner->address = link->address;
                    line_change_ = link;
                    // Switched before it could answer: the master hears nothing.
                    if (switches.link_adopt_now) return {};
                }
            }
        } else {
            device->Advance(seconds);
            reply.push_back(kRead);
            // Two bytes per register: 10 registers give a byte count of 20.
            reply.push_back(static_cast<std::uint8_t>(2 * count));
            for (std::uint16_t i = 0; i < count; ++i) {
                AppendWord(reply, device->Get(static_cast<std::uint16_t>(start + i)));
            }
        }
    } else {
        exception(kIllegalFunction);
    }

    std::uint16_t crc = Crc16(reply.data(), reply.size());
    // The corrupted CRC still goes out, so the master hears a reply that fails its check.
    if (switches.corrupt_crc || (loader && loader->corrupt)) crc = static_cast<std::uint16_t>(~crc);
    // The CRC goes low byte first, as RTU sends it.
    reply.push_back(static_cast<std::uint8_t>(crc));
    reply.push_back(static_cast<std::uint8_t>(crc >> 8));
    return reply;
}

}  // namespace veltrona::sim
