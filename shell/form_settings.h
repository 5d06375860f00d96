#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "devices/device_descriptions.h"
#include "link/port_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace veltrona {

struct ScanFind;
class TFormScan;

// The modal port and device settings dialog. Load() before every exec(); the results are
// read back after an Apply or ApplySave.
class TFormSettings : public QDialog {
    Q_OBJECT
  public:
    enum Result { Cancel = 0, Apply = 1, ApplySave = 2 };

    explicit TFormSettings(QWidget* parent = nullptr);

    void Load(const PortSettings& port, bool frame_end_by_length, bool adapter_echo,
              const std::array<std::uint8_t, kDeviceKindCount>& addresses,
              const std::array<bool, kDeviceKindCount>& enabled, bool port_open);
    // Before exec: the line the device scan uses (empty: none chosen), and whether the port
    // worker holds it.
    void SetScanLine(const std::string& path, bool busy);
    // Before Load: in extended mode the BMS window is reachable, and so is the BMS's group.
    void SetExtendedMode(bool on) { extended_ = on; }

    PortSettings portSettings() const { return port_; }
    bool frameEndByLength() const { return frameEndByLength_; }
    bool adapterEcho() const { return adapterEcho_; }
    std::array<std::uint8_t, kDeviceKindCount> addresses() const { return addresses_; }
    // Per device: the enable box was clicked an odd number of times.
    std::array<bool, kDeviceKindCount> toggled() const { return toggled_; }

  private:
    static constexpr std::size_t kDevices = kDeviceKindCount;

    struct DeviceControls {
        QWidget* group = nullptr;
        QCheckBox* enable = nullptr;
        QLineEdit* address = nullptr;
        int position = 1;  // the arrows' position, always within the address range
    };

    // Outside extended mode a device described as extended-only is neither shown nor checked.
    [[nodiscard]] bool Shown(std::size_t device) const;
    void StepAddress(std::size_t device, int step);
    // A device the scan found: its kind's address, enable flag and the speed as if entered.
    void TakeFind(const ScanFind& find);
    void Confirm(Result result);
    // False when two enabled devices the dialog shows share an address and the user goes back
    // to change one.
    bool AddressesAccepted();
    void TakeEntries();

    std::array<QComboBox*, 7> lists_{};
    QCheckBox* frameEnd_ = nullptr;
    QCheckBox* echo_ = nullptr;
    TFormScan* scan_ = nullptr;
    std::array<DeviceControls, kDevices> devices_{};

    PortSettings port_;
    bool frameEndByLength_ = false;
    bool adapterEcho_ = false;
    std::string scanPath_;
    bool scanBusy_ = false;
    std::array<std::uint8_t, kDevices> addresses_{};
    std::array<bool, kDevices> toggled_{};
    bool portChanged_ = false;
    bool devicesChanged_ = false;
    bool portOpen_ = false;
    bool extended_ = false;
};

}  // namespace veltrona
