#pragma once

#include <QDialog>
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "link/bus_scan.h"
#include "link/catalogue.h"
#include "link/port_settings.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace veltrona {

// Looks for devices whose address or speed is unknown: every address at every chosen speed on
// the line the main window chose. The scan runs on a thread of its own and blocks nothing.
class TFormScan : public QDialog {
    Q_OBJECT
  public:
    // What a find is taken into the settings with.
    using Take = std::function<void(const ScanFind&)>;

    explicit TFormScan(QWidget* parent = nullptr);
    ~TFormScan() override;

    // Before exec: the line's path (empty: none chosen), whether the port worker holds it, and
    // the rest of its settings.
    void Load(const std::string& path, bool line_busy, const PortSettings& line);
    void SetTake(Take take) { take_ = std::move(take); }
    bool scanning() const { return thread_.joinable(); }
    // A scan under way ends first.
    void done(int result) override;

  private:
    static constexpr std::array<std::int32_t, 6> kBauds{9600, 19200, 38400, 57600, 115200, 230400};

    void Start();
    // Ends a scan under way and waits for its thread.
    void Stop();
    void Found(unsigned run, const ScanFind& find);
    void Progressed(unsigned run, const ScanProgress& step);
    void Finished(unsigned run, const ScanResult& result);
    void Tell(const QString& text);
    // Hands the find to the settings and lists what they took so far.
    void TakeFind(const ScanFind& find);

    std::array<QCheckBox*, kBauds.size()> bauds_{};
    QSpinBox* first_ = nullptr;
    QSpinBox* last_ = nullptr;
    QSpinBox* timeWait_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* state_ = nullptr;
    QTableWidget* finds_ = nullptr;
    QLabel* taken_ = nullptr;

    std::string path_;
    bool lineBusy_ = false;
    PortSettings line_;
    Take take_;
    // Each kind's address taken since Load.
    std::array<std::optional<std::uint8_t>, kDeviceKindCount> takenAddresses_{};
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    // What a scan posts carries its run: a scan stopped early may still post after it ended.
    unsigned run_ = 0;
};

}  // namespace veltrona
