#pragma once

#include "cli/poll/latest_values.h"
#include "link/link_client.h"

namespace veltrona {

// Keeps the latest values up to date from the link and hands every call on to the client
// that writes the rows. The values are taken first: that client may clear the fresh bits.
class LatestValuesFeed final : public LinkClient {
  public:
    LatestValuesFeed(LatestValues& latest, LinkClient& next) : latest_(latest), next_(next) {}

    void OnStatusLine(std::uint16_t code, WallClock::time_point when) override {
        next_.OnStatusLine(code, when);
    }
    void OnWaitError(int code, WallClock::time_point when) override {
        next_.OnWaitError(code, when);
    }
    void OnLineLost(WallClock::time_point when) override;
    void OnOpened() override { next_.OnOpened(); }
    void OnClosed() override { next_.OnClosed(); }
    void OnLineEvents(std::uint16_t mask) override { next_.OnLineEvents(mask); }
    void OnTick() override { next_.OnTick(); }
    bool WantsTicks() const override { return next_.WantsTicks(); }
    void OnReceived(const FrameSlot& frame) override { next_.OnReceived(frame); }
    void OnSent(std::size_t device, const DeviceModel& model, const FrameSlot& frame) override {
        next_.OnSent(device, model, frame);
    }
    void OnTransaction(std::size_t device, DeviceModel& model, TransactionOutcome outcome) override;
    void ShowMessage(std::string_view text, std::string_view caption) override {
        next_.ShowMessage(text, caption);
    }

  private:
    LatestValues& latest_;
    LinkClient& next_;
};

}  // namespace veltrona
