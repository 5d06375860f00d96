#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/device_model.h"

namespace veltrona {

// A write the interface asks of a device: the block's values to write and which of its
// registers go out.
struct WriteRequest {
    std::uint16_t block = 0;
    // The block's values to write from its register 0; registers past the set keep theirs.
    std::vector<std::uint16_t> values;
    // The registers to write; a count of 0 asks for the whole block, its done map cleared and
    // its last result forgotten, so that the progress shown is this write's alone.
    std::uint16_t first = 0;
    std::uint16_t count = 0;
    // Which source the write step took its values from (0: edited, 1: file).
    std::uint8_t step = 0;
};

// What the interface asks of the devices on the line, each request a value. Windows, the
// settings workflow and the tools change the devices' models only through it.
class LinkInbox {
  public:
    explicit LinkInbox(DeviceList& devices) : devices_(devices) {}

    void Write(std::size_t device, const WriteRequest& request);
    // Drops the block's pending write: no request of it goes out again.
    void CancelWrite(std::size_t device, std::uint16_t block);
    void Enable(std::size_t device, bool enabled);
    void SetAddress(std::size_t device, std::uint8_t address);
    // One read of the block, as soon as the cycle comes to it.
    void ReadOnce(std::size_t device, std::uint16_t block);
    // No read of the block is asked for any more: the cycle does not start it over.
    void StopReads(std::size_t device, std::uint16_t block);

  private:
    DeviceList& devices_;
};

// A write request applied to the device's model itself, as the inbox applies it.
void ApplyWrite(DeviceModel& model, const WriteRequest& request);

}  // namespace veltrona
