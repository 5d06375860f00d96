#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "files/firmware_file.h"
#include "link/boot_report.h"
#include "link/link_inbox.h"
#include "ui/dragged_window.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace veltrona {

// What the firmware update works with; the main window owns all of it.
struct BootLoaderLinks {
    // Where the loader's steps and images go; its reports come back to TakeReport.
    LinkInbox* inbox = nullptr;
    // Whether the device of a list entry is polled.
    std::function<bool(std::size_t entry)> polled;
    // Whether the device of a list entry answers: its window does not mark it unavailable.
    std::function<bool(std::size_t entry)> answers;
    std::function<bool()> portOpen;
    // Runs after a request has been set up while the port is open, so an idle cycle takes it.
    std::function<void()> startCycle;
    // Where the firmware dialog starts and the working copy lives.
    std::filesystem::path folder;
};

// The firmware update window: flashes the inverter through its built-in loader, step by step
// or in one automatic run, over the same cycle as normal polling.
class TFormBootLoader : public TExtendedWindow {
    Q_OBJECT
  public:
    TFormBootLoader();

    void Attach(BootLoaderLinks links);
    // Also offers the switch between the file listing and the transfer log.
    void EnterExtendedMode();
    // The inverter's loader after a request of the inbox or after one of its transactions.
    void TakeReport(const BootReport& report);

    const BootSession& session() const { return session_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QWidget* BuildLoaderGroup();
    QWidget* BuildFlashGroup();
    void FillDeviceList();
    void Select(int index);
    void Step(BootStep step);
    void ChooseFirmware();
    void ReopenFirmware();
    void Load(const std::filesystem::path& file, std::uint16_t format);
    void ShowListing(bool listing);
    void ApplyState();
    void Warn(std::string_view message);
    // A load read from its file, waiting for the device to take its image.
    struct PendingLoad {
        FirmwareLoad load;
        std::filesystem::path file;
        std::uint16_t format = 0;
    };
    void ShowLoaded(const PendingLoad& pending);

    BootLoaderLinks links_;
    // As the last report left them.
    BootSession session_;
    bool suspended_ = false;
    int selected_ = -1;
    std::optional<PendingLoad> loading_;
    // The last file loaded completely, to load again.
    std::filesystem::path remembered_;
    std::uint16_t format_ = 0;
    bool opened_ = false;

    QComboBox* cbDeviceList_ = nullptr;
    QPushButton* btnDeviceOpen_ = nullptr;
    QPushButton* btnDeviceClose_ = nullptr;
    QPushButton* btnCpuInfo_ = nullptr;
    QPushButton* btnEraseFlash_ = nullptr;
    QPushButton* btnProgramFlash_ = nullptr;
    QPushButton* btnAutoProgramFlash_ = nullptr;
    QPushButton* btnFileFlashOpen_ = nullptr;
    QPushButton* btnFileFlashReOpen_ = nullptr;
    QCheckBox* chbFileFlashVisible_ = nullptr;
    QLineEdit* eFileFlashName_ = nullptr;
    QWidget* pnlListing_ = nullptr;
    QPlainTextEdit* reFileFlash_ = nullptr;
    QPlainTextEdit* reFileTransfer_ = nullptr;
    QProgressBar* ggBootLoader_ = nullptr;
};

}  // namespace veltrona
