#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/boot_session.h"
#include "link/device_model.h"

namespace veltrona {

// The steps of a firmware update through a device's built-in loader: what each button
// requests of the bootloader record, and what each loader reply means for the next step.
// The link runs it after each loader transaction and for the inbox's requests; the loader
// window and the headless flasher only show its reports.

inline constexpr std::uint8_t kBootStepRetries = 16;
inline constexpr std::uint8_t kBootProgramRetries = 4;
// Erase and program passes an automatic run makes before it gives up on a clean one.
inline constexpr std::uint8_t kBootProgramPasses = 3;

enum class BootStep : std::uint8_t { kOpen, kClose, kInfo, kErase, kProgram, kAutomatic };

// What a loader step or reply has to tell the user, as a warning; the interface words it.
enum class BootMessage : std::uint8_t {
    kNone,
    kNoImage,       // a programming step without an image
    kImageRefused,  // the record could not take the image
    kUncleanRun,    // a programming run heard a frame it could not account for (red)
    kAbandonedRun,  // a run's request went with the port's queue (red)
};

struct BootStepResult {
    bool requested = false;
    BootMessage message = BootMessage::kNone;  // a refusal
};

struct BootReplyResult {
    std::vector<std::string> log;  // information block, one line each
    bool closed = false;           // the loader is closed (polling back unless headless)
    BootMessage message = BootMessage::kNone;  // a failure
};

// Polling of a device's register blocks, stopped while its loader works.
void SuspendPolling(DeviceModel& model);
void RestorePolling(DeviceModel& model, std::span<const BlockLayout> table);
bool PollingSuspended(const DeviceModel& model);

// A device entry was chosen (or none was).
void SelectBootDevice(BootSession& session, bool selected);

// Sets up the step's request; the caller starts the cycle when the result says so.
BootStepResult RequestBootStep(BootSession& session, DeviceModel& model, BootStep step);

// After every bootloader transaction of the device, answered or not. `table` is the block
// table that polling returns to once the loader is closed (a headless run leaves it off).
BootReplyResult HandleBootReply(BootSession& session, DeviceModel& model,
                                std::span<const BlockLayout> table);

// The port closed or opened anew. A request taken for the run went with the queue and is
// never answered: the run ends red with kAbandonedRun and polling stays suspended, so Close
// is the way back. An operation still pending goes once the cycle runs again.
BootReplyResult AbandonBootRun(BootSession& session, DeviceModel& model);

// The buttons as they are to be shown: nothing that starts an operation while one runs, and
// Close whenever polling is suspended, since it is the only way back.
BootButtons ShownButtons(const BootSession& session, bool suspended);
// The file buttons would replace the image a run is working from.
inline bool FileButtonsEnabled(const BootSession& session) {
    return !session.busy;
}

// The processor information of buffer 1, framed by separator lines.
std::vector<std::string> InformationBlock(std::span<const std::uint16_t, kInfo1Size> info);

}  // namespace veltrona
