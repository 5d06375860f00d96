/*
 * Emulates a bootloader's flash over request frames. Handle reads the function code from byte 1
 * and, once an open (0x30) has been accepted, erases, programs, reads the information words or
 * closes. Before an open it acknowledges erase, program and close the way the running application
 * does, and gives nothing for the rest. Program keeps the image, the end of the contiguous
 * programmed prefix and a gap flag, from which Info derives its intact word; Erase resets all
 * three. Apply arms injected faults: refused opens, or a fault on programs to one chosen address.
 */
#include "sim/flash_loader.h"

#include <algorithm>

namespace veltrona::sim {
namespace {

constexpr std::uint8_t kRead = 0x03;
constexpr std::uint8_t kErase = 0x20;
constexpr std::uint8_t kProgram = 0x21;
constexpr std::uint8_t kOpen = 0x30;
constexpr std::uint8_t kClose = 0x31;

constexpr std::uint8_t kOk = 1;
constexpr std::uint8_t kBusy = 0;
constexpr std::uint8_t kErased = 0xFF;

// The processor's unique ID, revision and device ID.
constexpr std::uint32_t kUniqueId[] = {0x4E365118, 0x20333759};
constexpr std::uint16_t kRevision = 0x0102;
constexpr std::uint16_t kDeviceId = 0x0715;
constexpr std::uint16_t kFlashKib = 256;

// The function code with its top bit set, followed by the exception code.
LoaderAnswer Exception(std::uint8_t function, std::uint8_t code) {
    return {{static_cast<std::uint8_t>(function | 0x80), code}};
}

}  // namespace

// The whole image starts erased (0xFF).
FlashLoader::FlashLoader(std::uint16_t type, std::uint16_t number)
    : type_(type), number_(number), flash_(kSize, kErased) {}

std::optional<LoaderAnswer> FlashLoader::Handle(std::span<const std::uint8_t> request) {
    const std::uint8_t function = request[1];
    if (function == kOpen) return Open();
    if (!open_) {
        // The application's acknowledgements; only 0x30 reaches the loader.
        if (function == kErase || function == kClose)
            return LoaderAnswer{{function, request[2], kOk}};
        if (function == kProgram) return LoaderAnswer{{kProgram, kOk}};
        return std::nullopt;
    }
    switch (function) {
        case kErase:
            return Erase(request[2]);
        case kProgram:
            return Program(request);
        case kClose:
            open_ = false;
            return LoaderAnswer{{kClose, request[2], kOk}};
        case kRead:
            return Read(request);
        default:
            // Any other function while open gets the same empty-body answer as a dropped program.
            return LoaderAnswer{{}, true};
    }
}

// A refused-open fault leaves any program fault armed. kOff clears both, and every other kind
// replaces the program fault and forgets its latched address.
void FlashLoader::Apply(const LoaderFault& fault) {
    switch (fault.kind) {
        case LoaderFaultKind::kRefuseOpen:
            refuse_opens_ = fault.nth;
            break;
        case LoaderFaultKind::kOff:
            refuse_opens_ = 0;
            [[fallthrough]];
        default:
            program_fault_ = fault;
            fault_address_.reset();
            break;
    }
}

std::array<std::uint16_t, FlashLoader::kInfoWords> FlashLoader::Info() const {
    const auto used =
        std::find_if(flash_.rbegin(), flash_.rend(), [](std::uint8_t b) { return b != kErased; });
    // Counts trailing 0xFF bytes, so erased-looking data at the end also counts as free. Free KiB
    // is rounded down.
    const auto free_bytes = static_cast<std::uint32_t>(used - flash_.rbegin());
    return {type_,
            number_,
            static_cast<std::uint16_t>(kUniqueId[0]),
            static_cast<std::uint16_t>(kUniqueId[0] >> 16),
            static_cast<std::uint16_t>(kUniqueId[1]),
            static_cast<std::uint16_t>(kUniqueId[1] >> 16),
            kRevision,
            kDeviceId,
            kFlashKib,
            static_cast<std::uint16_t>(free_bytes / 1024),
            intact_ ? std::uint16_t{0} : std::uint16_t{1}};
}

LoaderAnswer FlashLoader::Open() {
    // Each refused open uses up one count and answers kBusy (0), leaving the loader closed.
    if (refuse_opens_ > 0) {
        --refuse_opens_;
        return {{kOpen, kBusy}};
    }
    open_ = true;
    return {{kOpen, kOk}};
}

// The argument is only echoed. intact_ stays false until programming restarts from offset 0.
LoaderAnswer FlashLoader::Erase(std::uint8_t argument) {
    std::fill(flash_.begin(), flash_.end(), kErased);
    intact_ = false;
    gap_ = false;
    programmed_ = 0;
    return {{kErase, argument, kOk}};
}

LoaderAnswer FlashLoader::Program(std::span<const std::uint8_t> request) {
    const std::uint32_t address =
        std::uint32_t{request[2]} << 24 | request[3] << 16 | request[4] << 8 | request[5];
    const std::uint32_t bytes = request[6];
    // Faults are checked before validation, so malformed requests also count toward nth.
    switch (ProgramFault(address)) {
        case LoaderFaultKind::kDropProgram:
            return {{}, true};
        case LoaderFaultKind::kCorruptProgram:
            return {{kProgram, kOk}, false, true};
        case LoaderFaultKind::kProgramException:
            return Exception(kProgram, kDeviceFailure);
        default:
            break;
    }
    // Seven header bytes, the data and two further bytes; the count must be even and nonzero.
    if (bytes == 0 || bytes % 2 != 0 || request.size() != 9 + bytes) {
        return Exception(kProgram, kIllegalValue);
    }
    // The end is checked as a difference against kSize - bytes rather than as address plus bytes.
    if (address < kBase || address % 2 != 0 || address - kBase > kSize - bytes) {
        return Exception(kProgram, kIllegalAddress);
    }
    const std::uint32_t offset = address - kBase;
    const auto data = request.subspan(7, bytes);
    // Programming clears bits; only an erase sets them again.
    for (std::uint32_t i = 0; i < bytes; ++i) {
        // A byte may only clear bits: flash 0xF0 accepts 0x30 but refuses 0x0F, which needs bits
        // set again.
        if ((data[i] & ~flash_[offset + i]) != 0) return Exception(kProgram, kDeviceFailure);
    }
    std::copy(data.begin(), data.end(), flash_.begin() + offset);
    // programmed_ is the end of the prefix written from offset 0. Writing 0 to 256 and then 256 to
    // 512 extends it to 512, while a write at 1024 sets gap_, which only Erase clears.
    if (offset <= programmed_) {
        programmed_ = std::max(programmed_, offset + bytes);
    } else {
        gap_ = true;
    }
    intact_ = !gap_;
    return {{kProgram, kOk}};
}

LoaderAnswer FlashLoader::Read(std::span<const std::uint8_t> request) const {
    const std::uint32_t start = request[2] << 8 | request[3];
    const std::uint32_t count = request[4] << 8 | request[5];
    // Start and count are big-endian word indexes into Info, and the range must lie within its
    // words.
    if (count == 0 || start + count > kInfoWords) return {{}, true};
    const auto info = Info();
    LoaderAnswer answer{{kRead, static_cast<std::uint8_t>(2 * count)}};
    for (std::uint32_t i = start; i < start + count; ++i) {
        answer.body.push_back(static_cast<std::uint8_t>(info[i] >> 8));
        answer.body.push_back(static_cast<std::uint8_t>(info[i]));
    }
    return answer;
}

// With nth 3 and times 2, the first two programs pass and the third latches its address. That
// request and one more to the same address get the fault; after that it is off.
LoaderFaultKind FlashLoader::ProgramFault(std::uint32_t address) {
    LoaderFault& f = program_fault_;
    if (f.kind == LoaderFaultKind::kOff || f.times == 0) return LoaderFaultKind::kOff;
    if (!fault_address_) {
        if (--f.nth != 0) return LoaderFaultKind::kOff;
        fault_address_ = address;
    }
    if (*fault_address_ != address) return LoaderFaultKind::kOff;
    --f.times;
    return f.kind;
}

}  // namespace veltrona::sim
