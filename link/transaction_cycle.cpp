/*
 * Walks each enabled device through a turn of reads, then writes, then a bootloader operation,
 * moving the shared cursor in the DeviceList and handing each chosen request to the
 * TransactionQueue. StartCycle begins at the first enabled device. AfterReply continues the
 * current phase, falls through to the next phase when it runs out, and moves on when nothing was
 * queued. AfterTimeout drops the rest of the turn unless a boot request is to be repeated. Queue
 * sets the list's busy flag and Stop clears it before every device change, so busy stays set only
 * while this code has a request of the current device queued.
 */
#include "link/transaction_cycle.h"

#include "link/block_engine.h"
#include "link/boot_requests.h"

namespace veltrona {
namespace {

// True when any other non-null model in the list is enabled; TryTurn stores it in shares_bus at
// the start of each turn.
bool OthersEnabled(const DeviceList& list, const DeviceModel& model) {
    for (const auto& other : list.models) {
        if (other != nullptr && other.get() != &model && IsEnabled(*other)) return true;
    }
    return false;
}

}  // namespace

// A queue whose write slot is still in use leaves the phase and busy flag untouched and returns
// false, which callers handle as having nothing to send.
bool TransactionCycle::Queue(DeviceModel& model, std::uint8_t phase) {
    if (!queue_.Add(&model)) return false;
    model.phase = phase;
    devices_.flags |= kDeviceListBusy;
    return true;
}

// A write-once block without pending registers would otherwise hold back every later
// block and the bootloader operations for good; it is passed over, which ends its bit.
bool TransactionCycle::TryWrites(DeviceModel& model) {
    if (!FirstWriteBlock(model)) return false;
    do {
        if (FirstWriteRequest(model)) return Queue(model, kPhaseWrite);
    } while (NextWriteBlock(model));
    return false;
}

bool TransactionCycle::TryBoot(DeviceModel& model) {
    return FirstBootOperation(model) && BootOperationRequest(model) && Queue(model, kPhaseBoot);
}

// A device with a read block always takes the read path: if its first read request cannot be
// queued, writes and boot wait for a later turn.
bool TransactionCycle::TryTurn(DeviceModel& model) {
    model.shares_bus = OthersEnabled(devices_, model);
    if (FirstReadBlock(model)) return FirstReadRequest(model) && Queue(model, kPhaseRead);
    return TryWrites(model) || TryBoot(model);
}

// If the first enabled device has nothing to send, the cycle stays stopped with busy cleared
// rather than trying the next device.
void TransactionCycle::StartCycle() {
    devices_.current = 0;
    Stop();
    if (!FirstEnabledDevice(devices_)) return;
    if (DeviceModel* model = devices_.At(devices_.current)) TryTurn(*model);
}

void TransactionCycle::AfterReply() {
    DeviceModel* model = devices_.At(devices_.current);
    if (model == nullptr) return NextDevice();
    bool queued = false;
    switch (model->phase) {
        case kPhaseRead:
            if (NextReadRequest(*model)) {
                queued = Queue(*model, kPhaseRead);
            } else if (NextReadBlock(*model)) {
                queued = FirstReadRequest(*model) && Queue(*model, kPhaseRead);
            } else {
                queued = TryWrites(*model) || TryBoot(*model);
            }
            break;
        case kPhaseWrite:
            if (NextWriteRequest(*model)) {
                queued = Queue(*model, kPhaseWrite);
            } else {
                // Write blocks are tried in turn until one yields a request; a boot operation is
                // tried only once every remaining write block is passed.
                while (!queued && NextWriteBlock(*model)) {
                    queued = FirstWriteRequest(*model) && Queue(*model, kPhaseWrite);
                }
                if (!queued) queued = TryBoot(*model);
            }
            break;
        case kPhaseBoot:
            // A reply that could not be taken repeats its request; the flash must not miss it.
            queued = (RepeatBootRequest(*model) && Queue(*model, kPhaseBoot)) ||
                     (NextBootRequest(*model) && Queue(*model, kPhaseBoot)) || TryBoot(*model);
            break;
        default:
            break;
    }
    // Any phase that queued nothing, an unknown phase included, hands the bus to the next enabled
    // device.
    if (!queued) NextDevice();
}

void TransactionCycle::AfterTimeout() {
    DeviceModel* model = devices_.At(devices_.current);
    if (model != nullptr && model->phase == kPhaseBoot && RepeatBootRequest(*model) &&
        Queue(*model, kPhaseBoot)) {
        return;
    }
    NextDevice();
}

// Two attempts at most: with devices A, B, C where B and C have nothing to send, leaving A tries
// B, then C, then stops with busy cleared until StartCycle runs again.
void TransactionCycle::NextDevice() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        Stop();
        if (!NextEnabledDevice(devices_)) return;
        DeviceModel* model = devices_.At(devices_.current);
        if (model != nullptr && TryTurn(*model)) return;
    }
}

}  // namespace veltrona
