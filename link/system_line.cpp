/*
 * Chooses, at each Open, between one owned serial port and one owned network line by whether the
 * path names a network endpoint, then forwards every call to the chosen one.
 */
#include <memory>

#include "link/network_endpoint.h"
#include "link/serial_line.h"
#include "link/serial_port.h"
#include "link/tcp_line.h"

namespace veltrona {
namespace {

// The line a path names: a network endpoint, or a serial device.
class SystemLine final : public SerialLine {
  public:
    LinkFault Open(const PortSettings& settings, const std::string& path) override {
        // The earlier line is closed before switching, so moving from a device path to a network
        // path does not leave the device held.
        if (active_ != nullptr) active_->Close();
        active_ = IsNetworkPath(path) ? static_cast<SerialLine*>(&network_) : &serial_;
        return active_->Open(settings, path);
    }
    void Close() override {
        if (active_ != nullptr) active_->Close();
    }
    bool WaitEvent(std::uint32_t& status, std::uint16_t& mask, int& error_code,
                   std::int64_t wait_us) override {
        return Active().WaitEvent(status, mask, error_code, wait_us);
    }
    std::size_t BytesQueued() override { return Active().BytesQueued(); }
    bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& received,
              std::size_t capacity) override {
        return Active().Read(buffer, count, received, capacity);
    }
    bool Write(const std::uint8_t* data, std::size_t count) override {
        return Active().Write(data, count);
    }
    // Before any open nothing splits frames, so frames fall back to pause boundaries.
    bool SplitsFrames() const override { return active_ != nullptr && active_->SplitsFrames(); }
    std::size_t TakeDroppedFrames() override { return Active().TakeDroppedFrames(); }

  private:
    // Before any open, the serial port answers as a closed one does.
    SerialLine& Active() { return active_ != nullptr ? *active_ : serial_; }

    SerialPort serial_;
    TcpLine network_;
    // Null until the first Open; after Close it still names the closed line, which then answers
    // the calls.
    SerialLine* active_ = nullptr;
};

}  // namespace

std::unique_ptr<SerialLine> MakeSystemSerialLine() {
    return std::make_unique<SystemLine>();
}

}  // namespace veltrona
