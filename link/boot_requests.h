#pragma once

#include <cstdint>
#include <vector>

#include "link/device_model.h"

namespace veltrona {

// Each returns false when the model has no bootloader record. The requests' callers check for
// the record first, so only the firmware setters' and the lookups' results must be read.

// Replaces the firmware image. The new image is allocated before the old one goes, so a
// refusal (no memory, chunk 0 or above the write limit, more than 65535 requests) leaves
// the record as it was.
[[nodiscard]] bool SetFirmware(DeviceModel& model, std::uint32_t base, std::uint32_t length_words,
                               std::uint16_t chunk);

// A firmware image to program: the flash byte address of its first word, the words per
// program request, and the words.
struct FirmwareImage {
    std::uint32_t base = 0;
    std::uint16_t chunk = 0;
    std::vector<std::uint16_t> words;
};
// The image becomes the record's, as SetFirmware takes it.
[[nodiscard]] bool InstallFirmware(DeviceModel& model, FirmwareImage image);

bool RequestDeviceOpen(DeviceModel& model);
bool RequestInfo1(DeviceModel& model);
bool RequestFlashErase(DeviceModel& model);
bool RequestFlashProgram(DeviceModel& model);
bool RequestDeviceClose(DeviceModel& model);
bool SetRetries(DeviceModel& model, std::uint8_t retries);
bool CancelBootOperations(DeviceModel& model);
bool SetAutoProgramming(DeviceModel& model);
[[nodiscard]] bool IsAutoProgramming(const DeviceModel& model);

// A program request whose reply was lost or unreadable goes again, not the next one: the
// loader window marks it, and the cycle asks RepeatBootRequest before it moves on, after a
// reply or a time-out alike. The mark is not an operation and a cancel clears it.
inline constexpr std::uint8_t kBootRepeatFlag = 0x80;
bool RequestRepeat(DeviceModel& model);
// Takes the mark: true, with the transaction record set to the current program request again
// and the loader result zeroed, when one was marked and that request is still part of the
// image.
[[nodiscard]] bool RepeatBootRequest(DeviceModel& model);

// What the line owes a loader request beyond what every request owes it (a quiet reply wait
// after a time-out). A program reply carries nothing that ties it to its request: the run's
// last reply is followed by a quiet reply wait so that a frame still owed to the run is heard
// before the run is judged.
struct LoaderQuiet {
    bool after_reply = false;
};
[[nodiscard]] LoaderQuiet LoaderQuietOf(const DeviceModel& model);

// A frame the worker dropped while the model's request was the last sent.
void NoteStrayFrame(DeviceModel& model);

}  // namespace veltrona
