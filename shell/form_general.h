#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "link/port_settings.h"
#include "shell/application_windows.h"
#include "shell/link_session.h"
#include "shell/preferences.h"

class QAction;
class QLabel;
class QMenu;

namespace veltrona {

class BmsSummary;
class ChargerSummary;
class CsvRecording;
class InverterSummary;
class PortPanel;
class StatusLog;

// The main window: owner of the port settings and the link session; its menu, toolbar, layout
// and extended mode.
class TFormGeneral : public QMainWindow {
    Q_OBJECT
  public:
    // folder holds the settings file and the port links.
    explicit TFormGeneral(const std::filesystem::path& folder);
    ~TFormGeneral() override;

    void AttachPeers(const MainWindowPeers& peers);

    const DeviceList& devices() const { return session_.devices(); }
    ChargerView& chargerView() const { return session_.chargerView(); }
    InverterView& inverterView() const { return session_.inverterView(); }
    const BmsView& bmsView() const { return session_.bmsView(); }
    const PortSettings& portSettings() const;
    bool extendedMode() const { return extended_; }
    static constexpr std::uint8_t kPortOpenBit = 0x02;
    std::uint8_t portState() const;

    // From the port worker, on the interface thread.
    void ReportStatus(std::uint16_t code, const QString& line);
    void AppendStatusLine(const QString& line);
    void PortOpened();
    void PortClosed();
    // The adapter is gone: the line's status line, and the devices the worker has marked
    // unreachable shown so at once.
    void LineLost(const QString& line);
    void LightLineEvents(std::uint16_t mask);
    void FrameReceived(const std::uint8_t* data, std::size_t length, WallClock::time_point stamp);
    void FrameSent(const std::uint8_t* data, std::size_t length, WallClock::time_point stamp);
    // What happens after each transaction; the link bridge hands every report to it.
    ReplyDispatcher& dispatcher() { return session_.dispatcher(); }
    LinkInbox& inbox() { return session_.inbox(); }
    const SettingsWriteFollowUp& followUp() const { return session_.followUp(); }

  signals:
    // The window has closed for good: the link is down and the device models are gone.
    void ended();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    // The File menu's recording item.
    [[nodiscard]] QAction* BuildMenu();
    void BuildToolBar();
    QWidget* BuildVoidPanel();
    // The status bar's panels, the first two a recording's.
    [[nodiscard]] std::array<QLabel*, 3> BuildStatusBar();
    void ToggleStatusPanel();
    void ShowSettings();
    void AskAccessCode();
    void EnterExtendedMode();
    void LayOutSummaries();
    void ShowPeer(QWidget* window);
    // False when the user keeps the port open.
    bool StopLinkForExit();
    // The recording stops after the worker, so its last rows are written.
    void EndLink();

    std::filesystem::path folder_;
    std::unique_ptr<ProgramSettings> settings_;
    Preferences preferences_;
    MainWindowPeers peers_;
    LinkSession session_;

    bool extended_ = false;
    bool closing_ = false;

    QMenu* menuEdit_ = nullptr;
    QMenu* menuMode_ = nullptr;
    std::vector<QAction*> extendedActions_;
    StatusLog* statusLog_ = nullptr;
    PortPanel* portPanel_ = nullptr;
    QWidget* pnlVoid_ = nullptr;
    ChargerSummary* gbChrgNet_ = nullptr;
    InverterSummary* gbDcacBox_ = nullptr;
    BmsSummary* gbBmsBox_ = nullptr;
    QLabel* imgMyLogo_ = nullptr;
    CsvRecording* recording_ = nullptr;
};

}  // namespace veltrona
