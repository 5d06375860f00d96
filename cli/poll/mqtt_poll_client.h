#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/poll/mqtt_json.h"
#include "link/link_client.h"

namespace veltrona {

// Passes every call on to the poller's own client and gathers each device's turn for the
// broker: its state once the turn is over, its availability when the unreachable mark
// changes, the BMS journal once its last request is done. Runs on the interface thread and
// only formats; `publish` must not block.
class MqttPollClient final : public LinkClient {
  public:
    using Publish = std::function<void(std::string topic, std::string payload)>;

    MqttPollClient(LinkClient& inner, std::string prefix, Publish publish)
        : inner_(inner), prefix_(std::move(prefix)), publish_(std::move(publish)) {}

    void OnStatusLine(std::uint16_t code, WallClock::time_point when) override {
        inner_.OnStatusLine(code, when);
    }
    void OnWaitError(int code, WallClock::time_point when) override {
        inner_.OnWaitError(code, when);
    }
    void OnLineLost(WallClock::time_point when) override;
    void OnOpened() override { inner_.OnOpened(); }
    void OnClosed() override { inner_.OnClosed(); }
    void OnLineEvents(std::uint16_t mask) override { inner_.OnLineEvents(mask); }
    void OnTick() override { inner_.OnTick(); }
    bool WantsTicks() const override { return inner_.WantsTicks(); }
    void OnReceived(const FrameSlot& frame) override;
    void OnSent(std::size_t device, const DeviceModel& model, const FrameSlot& frame) override {
        inner_.OnSent(device, model, frame);
    }
    void OnTransaction(std::size_t device, DeviceModel& model, TransactionOutcome outcome) override;
    void ShowMessage(std::string_view text, std::string_view caption) override {
        inner_.ShowMessage(text, caption);
    }

  private:
    enum class Availability : std::uint8_t { kUnknown, kOnline, kOffline };
    struct DeviceTurn {
        std::uint8_t address = 0;
        Availability availability = Availability::kUnknown;
    };

    void Gather(std::size_t device, DeviceModel& model, TransactionOutcome outcome);
    void EndTurn();
    void SetAvailability(std::size_t device, Availability availability);
    std::string Topic(std::size_t device, std::string_view leaf) const;

    LinkClient& inner_;
    std::string prefix_;
    Publish publish_;
    std::vector<DeviceTurn> devices_;
    // The turn under way.
    std::size_t turn_device_ = SIZE_MAX;
    std::string turn_time_;
    TurnRegisters turn_;
};

}  // namespace veltrona
