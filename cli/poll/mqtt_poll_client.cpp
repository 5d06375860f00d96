/*
 * Forwards each link event to the wrapped client and, on the way, turns read transactions into
 * broker messages. Gather collects the register values of each read reply into the turn under way,
 * and EndTurn publishes them as one state message once the cycle moves to another device or starts
 * the same one over. The BMS journal block goes to a topic of its own once its last request
 * replies. Availability is published only when it changes, so repeated online or offline marks
 * send nothing.
 */
#include "cli/poll/mqtt_poll_client.h"

#include "devices/bms/bms_blocks.h"
#include "devices/bms/bms_map.h"
#include "devices/bus_devices.h"
#include "devices/register_csv.h"
#include "link/catalogue.h"

namespace veltrona {

void MqttPollClient::OnLineLost(WallClock::time_point when) {
    // The worker has marked every enabled device unreachable.
    for (std::size_t device = 0; device < devices_.size(); ++device) {
        // Devices that have never answered or been marked unreachable stay unknown and get no
        // offline message.
        if (devices_[device].availability != Availability::kUnknown) {
            SetAvailability(device, Availability::kOffline);
        }
    }
    inner_.OnLineLost(when);
}

void MqttPollClient::OnReceived(const FrameSlot& frame) {
    inner_.OnReceived(frame);
}

void MqttPollClient::OnTransaction(std::size_t device, DeviceModel& model,
                                   TransactionOutcome outcome) {
    Gather(device, model, outcome);
    inner_.OnTransaction(device, model, outcome);
}

void MqttPollClient::Gather(std::size_t device, DeviceModel& model, TransactionOutcome outcome) {
    if (model.phase != kPhaseRead || model.transaction.operation != kOpRead) return;
    const RegisterBlock* block = model.CurrentBlock();
    if (block == nullptr) return;
    // A turn ends when the cycle moves to another device or starts this one over.
    if (device != turn_device_ || (model.current_block == 0 && block->current_request == 0)) {
        EndTurn();
        turn_device_ = device;
    }
    // The table grows to reach the index; new entries start unknown with address 0.
    if (devices_.size() <= device) devices_.resize(device + 1);
    devices_[device].address = model.address;
    if (Answered(outcome)) {
        SetAvailability(device, Availability::kOnline);
    } else if (IsUnreachable(model)) {
        SetAvailability(device, Availability::kOffline);
    }
    // An exception reply delivers no values.
    if (outcome != TransactionOutcome::kReply) return;

    const bool journal = device == kBmsIndex && model.current_block == kBmsBlockJournal;
    if (journal) {
        // The journal is published when the block's last request replies: with 4 read requests, on
        // request index 3.
        if (block->current_request + 1 == block->read_requests) {
            const auto records = BmsJournalRecords(block->values_read, kBmsJournalRecords);
            publish_(Topic(device, "journal"), JournalJson(records));
        }
        return;  // the journal has a topic of its own
    }
    // The turn carries the time of its latest reply.
    turn_time_ = FormatIsoMillis(model.transaction.replied);
    const RegisterSpan span = TransactionSpan(model);
    for (std::size_t i = span.first; i < span.last; ++i) {
        RegisterColumns columns = RegisterColumnsOf(device, model, i);
        // Registers with an empty value text are left out of the state.
        if (columns.value.empty()) continue;
        turn_.push_back({static_cast<std::uint16_t>(block->base + i), std::move(columns.name),
                         std::move(columns.value)});
    }
}

void MqttPollClient::EndTurn() {
    // An empty turn publishes nothing, so a turn of only exception replies or the journal sends no
    // state.
    if (!turn_.empty()) publish_(Topic(turn_device_, "state"), StateJson(turn_time_, turn_));
    turn_.clear();
}

void MqttPollClient::SetAvailability(std::size_t device, Availability availability) {
    if (devices_[device].availability == availability) return;
    devices_[device].availability = availability;
    publish_(Topic(device, "availability"),
             availability == Availability::kOnline ? "online" : "offline");
}

std::string MqttPollClient::Topic(std::size_t device, std::string_view leaf) const {
    return DeviceTopic(prefix_, DeviceKindKey(device), devices_[device].address, leaf);
}

}  // namespace veltrona
