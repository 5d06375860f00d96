/*
 * Turns calls from the loader window and the boot sequence into marks on the model's bootloader
 * record. Each operation request zeroes the loader result and sets its operation's bit in
 * pending_operations, a byte that also holds the automatic and repeat marks. The firmware setters
 * size the program run as requests of chunk words each, and RepeatBootRequest points the
 * transaction record back at the current program request. LoaderQuietOf and NoteStrayFrame let the
 * line tell the sequence how a program run went. Every entry point checks for the record before it
 * touches it.
 */
#include "link/boot_requests.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace veltrona {
namespace {

// The result is zeroed first so that the result of an earlier reply is not read as this request's;
// the operation number is a bit position, so requests of different operations add up rather than
// replace each other.
bool RequestOperation(DeviceModel& model, std::uint8_t operation) {
    if (!model.boot) return false;
    model.boot->loader_result = kLoaderNoAnswer;
    model.boot->pending_operations |= static_cast<std::uint8_t>(1u << operation);
    return true;
}

}  // namespace

bool SetFirmware(DeviceModel& model, std::uint32_t base, std::uint32_t length_words,
                 std::uint16_t chunk) {
    if (!model.boot || chunk == 0 || chunk > kMaxWriteChunk) return false;
    // Rounds up: 1000 words in chunks of 64 give 15 full requests and one of 40 words, 16 in all.
    const std::uint32_t requests = length_words / chunk + (length_words % chunk != 0 ? 1 : 0);
    // The count is kept in 16 bits, so a longer run is refused before anything changes.
    if (requests > 0xFFFF) return false;
    std::vector<std::uint16_t> image;
    try {
        // Allocated into a local so that a throw leaves the record's old image in place; it is
        // zero-filled, and InstallFirmware then replaces it with the real words.
        image.assign(length_words, 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    BootRecord& r = *model.boot;
    r.image = std::move(image);
    r.program_base = base;
    r.program_length = length_words;
    r.program_chunk = chunk;
    r.program_requests = static_cast<std::uint16_t>(requests);
    return true;
}

bool InstallFirmware(DeviceModel& model, FirmwareImage image) {
    const auto length = static_cast<std::uint32_t>(image.words.size());
    // A vector longer than 32 bits can count would be cut short by the cast; comparing back
    // catches that before SetFirmware sizes the run.
    if (image.words.size() != length || !SetFirmware(model, image.base, length, image.chunk)) {
        return false;
    }
    model.boot->image = std::move(image.words);
    return true;
}

bool RequestDeviceOpen(DeviceModel& model) {
    return RequestOperation(model, kBootDeviceOpen);
}
bool RequestInfo1(DeviceModel& model) {
    return RequestOperation(model, kBootInfo1);
}
bool RequestFlashErase(DeviceModel& model) {
    return RequestOperation(model, kBootFlashErase);
}
bool RequestFlashProgram(DeviceModel& model) {
    return RequestOperation(model, kBootFlashProgram);
}
bool RequestDeviceClose(DeviceModel& model) {
    return RequestOperation(model, kBootDeviceClose);
}

bool SetRetries(DeviceModel& model, std::uint8_t retries) {
    if (!model.boot) return false;
    model.boot->retries_left = retries;
    return true;
}

bool CancelBootOperations(DeviceModel& model) {
    if (!model.boot) return false;
    model.boot->current_operation = 0;
    model.boot->pending_operations = 0;
    model.boot->cancelled = true;
    return true;
}

bool SetAutoProgramming(DeviceModel& model) {
    if (!model.boot) return false;
    model.boot->pending_operations |= kBootAutoFlag;
    return true;
}

bool IsAutoProgramming(const DeviceModel& model) {
    return model.boot && (model.boot->pending_operations & kBootAutoFlag) != 0;
}

bool RequestRepeat(DeviceModel& model) {
    if (!model.boot) return false;
    model.boot->pending_operations |= kBootRepeatFlag;
    return true;
}

bool RepeatBootRequest(DeviceModel& model) {
    if (!model.boot || (model.boot->pending_operations & kBootRepeatFlag) == 0) return false;
    BootRecord& r = *model.boot;
    r.pending_operations &= static_cast<std::uint8_t>(~kBootRepeatFlag);
    // Computed in 64 bits so that chunk times request cannot wrap; chunk 64 at request 15 gives
    // offset 960.
    const std::uint64_t offset = std::uint64_t{r.program_chunk} * r.current_request;
    // The mark is already taken at this point, so a request that falls outside the image is simply
    // not repeated.
    if (r.current_operation != kBootFlashProgram || r.current_request >= r.program_requests ||
        offset >= r.program_length) {
        return false;
    }
    model.transaction.start = r.program_base + static_cast<std::uint32_t>(offset);
    // The chunk, or what is left of the image: 40 words for the last request of the 1000-word
    // example.
    model.transaction.count = static_cast<std::uint16_t>(
        std::min<std::uint64_t>(r.program_chunk, r.program_length - offset));
    r.loader_result = kLoaderNoAnswer;
    return true;
}

LoaderQuiet LoaderQuietOf(const DeviceModel& model) {
    if (!model.boot || model.phase != kPhaseBoot ||
        model.transaction.operation != kOpFlashProgram) {
        return {};
    }
    const BootRecord& r = *model.boot;
    // True only for the run's last request: with 16 requests, current request 15 gives 16 >= 16.
    return {r.current_request + 1u >= r.program_requests};
}

void NoteStrayFrame(DeviceModel& model) {
    // Counted only in the boot phase, and held at 65535 rather than wrapping to zero, since any
    // non-zero count makes the run unclean.
    if (model.boot && model.phase == kPhaseBoot && model.boot->stray_frames < 0xFFFF) {
        ++model.boot->stray_frames;
    }
}

}  // namespace veltrona
