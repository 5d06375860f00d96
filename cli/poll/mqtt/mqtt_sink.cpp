/*
 * Turns the transaction reports of the polling cycle into MQTT payloads handed to publish_.
 * Register values of one device gather in turn_ until the cycle moves to another device or
 * restarts this one, and they are then published as one state document. The BMS journal block is
 * assembled by offset and published when its last request ends. Each device's availability is
 * published only when it changes, and devices_ grows to cover each device index that reports.
 */
#include "cli/poll/mqtt/mqtt_sink.h"

#include "devices/bms/bms_map.h"
#include "devices/device_descriptions.h"
#include "devices/register_csv.h"

namespace veltrona {

// Devices still kUnknown have never published availability and stay silent.
void MqttSink::OnLineLost() {
    // The worker has marked every enabled device unreachable.
    for (std::size_t device = 0; device < devices_.size(); ++device) {
        if (devices_[device].availability != Availability::kUnknown) {
            SetAvailability(device, Availability::kOffline);
        }
    }
}

void MqttSink::OnReport(const TransactionReport& report) {
    if (!IsPollRead(report)) return;
    const std::size_t device = report.device;
    // A turn ends when the cycle moves to another device or starts this one over.
    if (device != turn_device_ || StartsTurn(report)) {
        EndTurn();
        turn_device_ = device;
    }
    if (devices_.size() <= device) devices_.resize(device + 1);
    devices_[device].address = report.address;
    // A failed request marks the device offline only when the report says it is unreachable; one
    // lost answer keeps it online.
    if (Answered(report.outcome)) {
        SetAvailability(device, Availability::kOnline);
    } else if (!report.reachable) {
        SetAvailability(device, Availability::kOffline);
    }
    // An exception reply delivers no values.
    if (report.values.empty()) return;
    const DeviceDescription* description = FindDescription(device);
    // A device without a description never has a journal.
    if (description != nullptr && description->journal_block == report.block) {
        GatherJournal(report);
        return;  // the journal has a topic of its own
    }
    // The reply time of the turn's last value report stands for the whole turn.
    turn_time_ = FormatIsoMillis(report.replied);
    for (RegisterValue& value : RegisterValuesOf(report))
        turn_.push_back(std::move(value));
}

void MqttSink::GatherJournal(const TransactionReport& report) {
    // The offset inside the block lets requests fill journal_ in any order. Values not rewritten
    // in this cycle stay from the last one.
    const std::size_t first = report.first - report.base;
    if (journal_.size() < first + report.values.size()) {
        journal_.resize(first + report.values.size());
    }
    std::copy(report.values.begin(), report.values.end(),
              journal_.begin() + static_cast<std::ptrdiff_t>(first));
    if (EndsBlock(report)) {
        publish_(Topic(report.device, "journal"),
                 JournalJson(BmsJournalRecords(journal_, kBmsJournalRecords)));
    }
}

void MqttSink::EndTurn() {
    if (!turn_.empty()) publish_(Topic(turn_device_, "state"), StateJson(turn_time_, turn_));
    turn_.clear();
}

void MqttSink::SetAvailability(std::size_t device, Availability availability) {
    if (devices_[device].availability == availability) return;
    devices_[device].availability = availability;
    publish_(Topic(device, "availability"),
             availability == Availability::kOnline ? "online" : "offline");
}

std::string MqttSink::Topic(std::size_t device, std::string_view leaf) const {
    // Uses the address of the device's latest report.
    return DeviceTopic(prefix_, DeviceKindKey(device), devices_[device].address, leaf);
}

}  // namespace veltrona
