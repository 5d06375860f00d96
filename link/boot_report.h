#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "link/boot_sequence.h"
#include "link/device_model.h"
#include "link/transaction_outcome.h"

namespace veltrona {

// What the loader report answers.
enum class BootEvent : std::uint8_t { kReply, kSelect, kStep, kImage, kAbandon };

// The loader of a device as windows and tools see it, after a loader transaction or after a
// request of the inbox was applied: a value, so that nobody reads the device model for it.
struct BootReport {
    BootEvent event = BootEvent::kReply;
    // The loader operation of the transaction, and whether the loader confirmed it.
    std::uint16_t operation = 0;
    bool confirmed = false;
    // The loader afterwards.
    BootSession session;
    bool suspended = false;      // the device's polling is off
    bool close_pending = false;  // the close is asked for and not yet taken
    std::uint16_t program_requests = 0;
    // A step or an image: whether it was taken, or why not.
    BootStepResult step;
    // A reply or an abandoned run: what the user is told.
    BootReplyResult reply;
    // The loader's information buffer 1 as the model holds it.
    std::array<std::uint16_t, kInfo1Size> info1{};
};

// The model's loader as it stands; the model must have a bootloader record.
[[nodiscard]] BootReport BootReportOf(const DeviceModel& model, BootEvent event);

// After every transaction of the model, before the cycle goes on: a loader transaction moves
// its run on, and its report says how. Nothing for other transactions.
[[nodiscard]] std::optional<BootReport> FollowBootReply(DeviceModel& model,
                                                        TransactionOutcome outcome);

}  // namespace veltrona
