#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"
#include "devices/bus_devices.h"
#include "link/device_model.h"
#include "link/transaction_report.h"

namespace veltrona {

// The latest value of every register the poller read, per enabled device, for readers on
// other threads. Written from the worker's reports; each holds the lock for one reply's
// registers at most, so a reader never holds up the bus for long.
class LatestValues final : public ReportSink {
  public:
    enum class Lookup : std::uint8_t {
        kValues,       // every register asked for has a value
        kNoDevice,     // no enabled device has this address
        kOutsideMap,   // a register is none of the device's readable blocks
        kNotRead,      // a register has not been read yet
        kUnreachable,  // the device is marked unreachable
    };

    // Takes the readable blocks of every enabled device. Two enabled devices on one address
    // cannot be told apart: a failure saying which.
    static Result<std::unique_ptr<LatestValues>> Of(const DeviceList& devices,
                                                    const BusDeviceSettings& settings);

    // An answered read's registers, and whether the device is reachable.
    void OnReport(const TransactionReport& report) override;
    void OnLineLost() override;

    // Whether an enabled device has this address.
    [[nodiscard]] bool Serves(std::uint8_t unit) const;
    // `count` registers from `first` of the device at `unit`, into `out` on kValues.
    [[nodiscard]] Lookup Read(std::uint8_t unit, std::uint16_t first, std::uint16_t count,
                              std::vector<std::uint16_t>& out) const;

  private:
    LatestValues() = default;

    struct Block {
        std::size_t model_block = 0;
        std::uint32_t base = 0;
        std::vector<std::uint16_t> values;
        std::vector<bool> read;
    };
    struct Device {
        std::size_t index = 0;
        std::uint8_t unit = 0;
        bool reachable = true;
        std::vector<Block> blocks;  // by base

        const Block* Holding(std::uint32_t address) const;
    };

    Device* ByIndex(std::size_t index);

    mutable std::mutex mutex_;
    std::vector<Device> devices_;
};

}  // namespace veltrona
