#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

class QComboBox;
class QFrame;
class QPushButton;
class QWidget;

namespace veltrona {

class LinkSession;
class PortList;
struct PortSettings;
struct Preferences;

// A lamp's colour while its line event is recent; the tool tips share it.
inline constexpr std::uint32_t kColourEvent = 0x00FF00;

// The main window's port panel (`pnlPort`): the port and speed lists, the button that opens
// and closes the port, and the lamps of the line's events. Its panel stays a plain QWidget, so
// its free background drags the window.
class PortPanel : public QObject {
    Q_OBJECT
  public:
    // The panel is a child of window, over which its boxes open; the rest outlive it.
    PortPanel(LinkSession& session, PortSettings& port, Preferences& preferences,
              const std::filesystem::path& folder, QWidget& window);

    [[nodiscard]] QWidget* panel() const { return panel_; }
    [[nodiscard]] bool isOpen() const { return open_; }
    // The device path of the port chosen in the list; empty when none is.
    [[nodiscard]] std::string ChosenPortPath() const;
    // The speed list shows the speed of the port settings, which a chosen port opens at.
    void ShowSettingsSpeed();

    // From the port worker, on the interface thread.
    // A status of the worker, a failed open freeing the button; gives its line as the log
    // words it.
    [[nodiscard]] QString TakeStatus(std::uint16_t code, const QString& line);
    void MarkOpened();
    void MarkClosed();
    void LightEvents(std::uint16_t mask);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Lamp {
        QFrame* shape = nullptr;
        std::uint16_t mask = 0;
        bool lit = false;
        qint64 litAt = 0;
    };

    void FillPortList(const QString& keep);
    // The list read again, the port chosen kept.
    void RereadPortList();
    // The "Сеть…" entry: asks for an endpoint and selects it, or goes back to the last choice.
    void ChooseNetworkEndpoint();
    void ActionPort();
    void ColourLamps(std::uint32_t colour);
    void FadeLamps();

    LinkSession& session_;
    PortSettings& port_;
    Preferences& preferences_;
    std::filesystem::path folder_;
    QWidget& window_;
    QWidget* panel_ = nullptr;
    PortList* cbNamePort_ = nullptr;
    QComboBox* cbBaudratePort_ = nullptr;
    QPushButton* btnActionPort_ = nullptr;
    std::array<Lamp, 9> lamps_{};
    // The network endpoint chosen last: listed after the COM ports.
    QString endpoint_;
    // The entry chosen before "Сеть…", taken back when its dialog is cancelled.
    QString chosenPort_;
    // The endpoint of the port being opened, for its status line; empty for a COM port.
    QString openedEndpoint_;
    bool open_ = false;
    bool opening_ = false;
    QTimer fadeTimer_;
    QElapsedTimer clock_;
};

}  // namespace veltrona
