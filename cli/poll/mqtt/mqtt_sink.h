#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/poll/mqtt/mqtt_json.h"
#include "link/transaction_report.h"

namespace veltrona {

// Gathers each device's turn for the broker: its state once the turn is over, its availability
// when the unreachable mark changes, the BMS journal once its last request is done. Only
// formats; `publish` must not block.
class MqttSink final : public ReportSink {
  public:
    using Publish = std::function<void(std::string topic, std::string payload)>;

    MqttSink(std::string prefix, Publish publish)
        : prefix_(std::move(prefix)), publish_(std::move(publish)) {}

    void OnReport(const TransactionReport& report) override;
    void OnLineLost() override;

  private:
    enum class Availability : std::uint8_t { kUnknown, kOnline, kOffline };
    struct DeviceTurn {
        std::uint8_t address = 0;
        Availability availability = Availability::kUnknown;
    };

    void EndTurn();
    void GatherJournal(const TransactionReport& report);
    void SetAvailability(std::size_t device, Availability availability);
    std::string Topic(std::size_t device, std::string_view leaf) const;

    std::string prefix_;
    Publish publish_;
    std::vector<DeviceTurn> devices_;
    // The turn under way.
    std::size_t turn_device_ = SIZE_MAX;
    std::string turn_time_;
    TurnRegisters turn_;
    // The journal block as its requests bring it.
    std::vector<std::uint16_t> journal_;
};

}  // namespace veltrona
