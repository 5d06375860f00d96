/*
 * Steps a polling cycle through devices, register blocks and the requests within a block, writing
 * each chosen request's start and count into the model's transaction record. Callers pair each
 * First function with repeated Next calls. A device is chosen from the list first. Read or write
 * blocks are then found by scanning model.blocks in order, and within a block requests are cut
 * into chunk-sized ranges indexed by current_request. Bootloader work runs from the boot record's
 * pending-operation bits, and only flash programming spans several requests. The read and write
 * request functions zero start and count when they run out.
 */
#include "link/block_engine.h"

#include <algorithm>
#include <cstddef>

namespace veltrona {
namespace {

bool ModelEnabled(const DeviceList& list, std::size_t index) {
    const DeviceModel* model = list.At(index);
    return model != nullptr && IsEnabled(*model);
}

// A block is read only when its access allows reads and its poll mode asks for a one-time or a
// repeated read; IsWriteBlock below applies the same test to writes.
bool IsReadBlock(const RegisterBlock& b) {
    return (b.access == kAccessRead || b.access == kAccessReadWrite) &&
           (b.poll_mode & (kPollReadOnce | kPollReadEvery)) != 0;
}

bool IsWriteBlock(const RegisterBlock& b) {
    return (b.access == kAccessWrite || b.access == kAccessReadWrite) &&
           (b.poll_mode & (kPollWriteOnce | kPollWriteEvery)) != 0;
}

// Index of the first block at or after `from` that passes `test`, or the block count.
template <typename Test>
std::size_t FindBlock(const DeviceModel& model, std::size_t from, Test test) {
    for (std::size_t i = from; i < model.blocks.size(); ++i) {
        if (test(model.blocks[i])) return i;
    }
    // Returning the block count lets callers compare with model.blocks.size() to learn that no
    // block is left.
    return model.blocks.size();
}

// A long read-once block goes on where it stopped, unanswered request included, instead of
// starting over; while other devices share the bus it stops after reads_per_turn requests.
bool Resumes(const RegisterBlock& b) {
    // A resuming block has a per-turn limit and is not read every cycle; a read-every block always
    // starts over from request 0.
    return b.reads_per_turn != 0 && (b.poll_mode & kPollReadEvery) == 0;
}

void ClearRequest(DeviceModel& model) {
    model.transaction.start = 0;
    model.transaction.count = 0;
}

// Registers [first, first + n) of request `index` for the given chunk; false when the
// request starts past the block (a hand-made block whose stored count is too large).
bool RequestRange(const RegisterBlock& b, std::uint32_t chunk, std::uint32_t index,
                  std::uint32_t& first, std::uint32_t& n) {
    // A zero chunk would make every request empty, so it yields no range at all.
    if (chunk == 0) return false;
    // Taken in 64 bits so that chunk times index cannot wrap around to a small offset inside the
    // block.
    const std::uint64_t offset = std::uint64_t{chunk} * index;
    if (offset >= b.count) return false;
    first = static_cast<std::uint32_t>(offset);
    // The last request gets what is left: for count 130 and chunk 125, index 0 covers 0..124,
    // index 1 covers 125..129 with n = 5, and index 2 is refused because its offset 250 is past
    // the block.
    n = std::min<std::uint32_t>(chunk, b.count - first);
    return true;
}

bool SetReadRequest(DeviceModel& model, RegisterBlock& b, std::uint16_t index) {
    std::uint32_t first = 0;
    std::uint32_t n = 0;
    // Both the stored request count and the real register range must admit the index.
    if (index >= b.read_requests || !RequestRange(b, b.read_chunk, index, first, n)) {
        return false;
    }
    model.transaction.start = b.base + first;
    model.transaction.count = static_cast<std::uint16_t>(n);
    // current_request marks the chunk in flight; NextReadRequest counts on from it.
    b.current_request = index;
    return true;
}

bool HasWriteRequestBit(const RegisterBlock& b, std::uint32_t first, std::uint32_t n) {
    for (std::uint32_t i = first; i < first + n; ++i) {
        if (TestBit(b.write_request_map, i)) return true;
    }
    return false;
}

// The first write request from index `from` on that carries a write-request bit.
bool FindWriteRequest(DeviceModel& model, std::uint32_t from) {
    RegisterBlock* b = model.CurrentBlock();
    if (b != nullptr) {
        std::uint32_t first = 0;
        std::uint32_t n = 0;
        // The scan stops at the first index RequestRange refuses, so a write_requests value larger
        // than the block never reads bits past it. A chunk is chosen when any one of its registers
        // is flagged, and its whole range goes into the request.
        for (std::uint32_t i = from;
             i < b->write_requests && RequestRange(*b, b->write_chunk, i, first, n); ++i) {
            if (HasWriteRequestBit(*b, first, n)) {
                model.transaction.start = b->base + first;
                model.transaction.count = static_cast<std::uint16_t>(n);
                b->current_request = static_cast<std::uint16_t>(i);
                return true;
            }
        }
        // With no flagged chunk left, the request index is reset to 0.
        b->current_request = 0;
    }
    ClearRequest(model);
    return false;
}

// Operation code of each bootloader operation, by its pending bit.
constexpr std::uint8_t kBootOperationCodes[] = {
    kOpDeviceOpen, kOpBootRead, kOpBootRead, kOpFlashErase, kOpFlashProgram, kOpDeviceClose,
};

// Always returns false so callers can end with return EndBootRequests(model).
bool EndBootRequests(DeviceModel& model) {
    ClearRequest(model);
    if (model.boot) model.boot->current_request = 0;
    return false;
}

bool InfoRequest(DeviceModel& model, std::uint16_t start, std::uint16_t count,
                 std::uint16_t requests, std::uint16_t selector) {
    BootRecord& r = *model.boot;
    // An information area with no requests ends the loader requests instead of asking for zero
    // registers.
    if (requests == 0) return EndBootRequests(model);
    model.transaction.start = start;
    // Whichever of the record's chunk, the general read limit and the area's size is smallest
    // becomes the count.
    model.transaction.count = std::min({r.info_chunk, kMaxReadChunk, count});
    r.current_request = 0;
    // The selector tells which information area the reply fills: 0 for info 1 and 1 for info 2, as
    // BootOperationRequest passes them.
    r.buffer_selector = selector;
    return true;
}

}  // namespace

bool FirstEnabledDevice(DeviceList& list) {
    for (std::size_t i = 0; i < list.models.size(); ++i) {
        if (ModelEnabled(list, i)) {
            list.current = static_cast<std::uint16_t>(i);
            return true;
        }
    }
    list.current = 0;
    return false;
}

bool NextEnabledDevice(DeviceList& list) {
    const std::size_t count = list.models.size();
    // Starting at k = 1 visits every other device once, in round-robin order after the current
    // one; with 4 devices and current 2 it tries 3, 0, 1.
    for (std::size_t k = 1; k < count; ++k) {
        const std::size_t index = (list.current + k) % count;
        if (ModelEnabled(list, index)) {
            list.current = static_cast<std::uint16_t>(index);
            return true;
        }
    }
    // When no other device is enabled, the current one is kept if it still is, so a lone enabled
    // device is polled turn after turn.
    return ModelEnabled(list, list.current);
}

bool FirstReadBlock(DeviceModel& model) {
    const std::size_t i = FindBlock(model, 0, IsReadBlock);
    if (i == model.blocks.size()) {
        // The false result, not the index, tells the caller that nothing is left to read.
        model.current_block = 0;
        return false;
    }
    // The operation is set when the block is chosen, so the request functions only fill start and
    // count.
    model.transaction.operation = kOpRead;
    model.current_block = static_cast<std::uint16_t>(i);
    return true;
}

bool NextReadBlock(DeviceModel& model) {
    // A block left part-read keeps its read-once bit until a turn reads its last request.
    if (RegisterBlock* b = model.CurrentBlock(); b != nullptr && b->resume_request == 0) {
        // A resume point of 0 means the block was read to its end or does not resume, so its
        // one-time read is done. A block stopped partway keeps kPollReadOnce and is chosen again.
        b->poll_mode &= static_cast<std::uint8_t>(~kPollReadOnce);
    }
    // Widened to size_t so that current_block 0xFFFF does not wrap to 0 when one is added.
    const std::size_t i = FindBlock(model, std::size_t{model.current_block} + 1, IsReadBlock);
    if (i >= model.blocks.size()) {
        model.current_block = 0;
        return false;
    }
    model.transaction.operation = kOpRead;
    model.current_block = static_cast<std::uint16_t>(i);
    return true;
}

bool FirstReadRequest(DeviceModel& model) {
    RegisterBlock* b = model.CurrentBlock();
    if (b == nullptr) {
        ClearRequest(model);
        return false;
    }
    // The per-turn read counter restarts each time a turn enters the block.
    b->turn_reads = 0;
    if (!Resumes(*b)) b->resume_request = 0;
    if (SetReadRequest(model, *b, b->resume_request)) return true;
    // A resume point that no longer names a valid request is dropped, so the next turn starts from
    // request 0.
    b->resume_request = 0;
    ClearRequest(model);
    return false;
}

bool NextReadRequest(DeviceModel& model) {
    RegisterBlock* b = model.CurrentBlock();
    if (b == nullptr) {
        ClearRequest(model);
        return false;
    }
    // Kept in 32 bits: current_request 0xFFFF gives 0x10000, which the check below refuses instead
    // of wrapping to 0.
    const std::uint32_t next = b->current_request + 1u;
    if (Resumes(*b)) {
        // Only an answered request moves the resume point.
        b->resume_request = next < b->read_requests ? static_cast<std::uint16_t>(next) : 0;
        // With read_requests 4 and reads_per_turn 2 on a shared bus, answers to requests 0 and 1
        // move the resume point to 2 and end the turn. The next turn reads 2 and 3, the resume
        // point becomes 0, and index 4 is refused below. On a bus the device has to itself, the
        // limit never applies.
        if (model.shares_bus && ++b->turn_reads >= b->reads_per_turn && b->resume_request != 0) {
            ClearRequest(model);
            b->current_request = 0;
            return false;
        }
    }
    if (next <= 0xFFFF && SetReadRequest(model, *b, static_cast<std::uint16_t>(next))) {
        return true;
    }
    // Clearing the resume point at the block's end lets NextReadBlock drop the read-once bit.
    b->resume_request = 0;
    ClearRequest(model);
    b->current_request = 0;
    return false;
}

bool FirstWriteBlock(DeviceModel& model) {
    const std::size_t i = FindBlock(model, 0, IsWriteBlock);
    if (i == model.blocks.size()) {
        model.current_block = 0;
        return false;
    }
    model.transaction.operation = kOpWrite;
    model.current_block = static_cast<std::uint16_t>(i);
    return true;
}

bool NextWriteBlock(DeviceModel& model) {
    // A chunk whose reply was dropped keeps its write-request bits; keeping the write-once
    // bit as well sends it again at the device's next turn instead of losing it.
    if (RegisterBlock* b = model.CurrentBlock();
        b != nullptr && !HasWriteRequestBit(*b, 0, b->count)) {
        // The whole block is checked, not only the chunk just sent.
        b->poll_mode &= static_cast<std::uint8_t>(~kPollWriteOnce);
    }
    const std::size_t i = FindBlock(model, std::size_t{model.current_block} + 1, IsWriteBlock);
    if (i >= model.blocks.size()) {
        model.current_block = 0;
        return false;
    }
    model.transaction.operation = kOpWrite;
    model.current_block = static_cast<std::uint16_t>(i);
    return true;
}

bool FirstWriteRequest(DeviceModel& model) {
    return FindWriteRequest(model, 0);
}

bool NextWriteRequest(DeviceModel& model) {
    const RegisterBlock* b = model.CurrentBlock();
    // With no current block, FindWriteRequest clears the request and returns false whatever the
    // start index.
    return FindWriteRequest(model, b != nullptr ? b->current_request + 1u : 0u);
}

bool FirstBootOperation(DeviceModel& model) {
    // Returns false without touching current_block when there is no record or nothing is pending.
    if (!model.boot || model.boot->pending_operations == 0) return false;
    BootRecord& r = *model.boot;
    // The lowest set bit wins, so the operations run in table order. Bit n is cleared before
    // returning, and n becomes current_operation, which BootOperationRequest switches on.
    for (std::uint8_t n = 0; n < std::size(kBootOperationCodes); ++n) {
        const auto bit = static_cast<std::uint8_t>(1u << n);
        if ((r.pending_operations & bit) != 0) {
            r.pending_operations &= static_cast<std::uint8_t>(~bit);
            r.current_operation = n;
            // A newly started operation is not cancelled and begins on buffer 0.
            r.cancelled = false;
            r.buffer_selector = 0;
            model.transaction.operation = kBootOperationCodes[n];
            model.current_block = kBootBlock;
            return true;
        }
    }
    // Only the automatic-programming flag is left; it is not an operation.
    model.current_block = 0;
    ClearRequest(model);
    return false;
}

bool BootOperationRequest(DeviceModel& model) {
    if (!model.boot) return false;
    BootRecord& r = *model.boot;
    switch (r.current_operation) {
        case kBootDeviceOpen:
        case kBootFlashErase:
        case kBootDeviceClose:
            // Open, erase and close carry no register range, so start and count are left as they
            // are.
            return true;
        case kBootInfo1:
            return InfoRequest(model, r.info1_start, r.info1_count, r.info1_requests, 0);
        case kBootInfo2:
            return InfoRequest(model, r.info2_start, r.info2_count, r.info2_requests, 1);
        case kBootFlashProgram:
            // With no requests or a zero chunk, no program frame can be cut.
            if (r.program_requests == 0 || r.program_chunk == 0) return EndBootRequests(model);
            model.transaction.start = r.program_base;
            model.transaction.count = static_cast<std::uint16_t>(
                std::min<std::uint32_t>(r.program_chunk, r.program_length));
            r.current_request = 0;
            return true;
        default:
            return EndBootRequests(model);
    }
}

bool NextBootRequest(DeviceModel& model) {
    if (!model.boot) return false;
    BootRecord& r = *model.boot;
    if (r.current_operation != kBootFlashProgram) return EndBootRequests(model);
    const std::uint32_t i = r.current_request + 1u;
    // The product is 64-bit so it cannot wrap. With chunk 100, length 250 and 3 requests, request
    // 1 starts at base + 100 with count 100, request 2 at base + 200 with count 50, and index 3
    // ends the operation.
    const std::uint64_t offset = std::uint64_t{r.program_chunk} * i;
    if (i >= r.program_requests || offset >= r.program_length) return EndBootRequests(model);
    model.transaction.start = r.program_base + static_cast<std::uint32_t>(offset);
    model.transaction.count = static_cast<std::uint16_t>(
        std::min<std::uint64_t>(r.program_chunk, r.program_length - offset));
    r.current_request = static_cast<std::uint16_t>(i);
    return true;
}

bool RenewCancelledBootRequest(DeviceModel& model) {
    // False leaves a queued request as it stands unless the model is in the boot phase and the
    // record is marked cancelled.
    if (!model.boot || !model.boot->cancelled || model.phase != kPhaseBoot) return false;
    model.boot->cancelled = false;
    // If no operation is pending, or the pending one sets up no request, control falls through to
    // the no-operation case below.
    if (FirstBootOperation(model) && BootOperationRequest(model)) return true;
    // Nothing is asked any more: a record without operation builds no frame.
    model.transaction.operation = 0;
    EndBootRequests(model);
    return true;
}

}  // namespace veltrona
