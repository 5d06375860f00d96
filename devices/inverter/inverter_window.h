#pragma once

#include <QDateTime>
#include <cstdint>

#include "devices/inverter/inverter_window_commands.h"
#include "link/transaction_report.h"
#include "ui/dragged_window.h"

class QAction;
class QPushButton;
class QStackedWidget;

namespace veltrona {

class DeviceChart;
class InverterGeneralPage;
class InverterInnerPage;
class InverterSettingsPage;
class RegisterTablePage;
struct TransactionReport;

// The inverter window: general view, register table, inner values, chart and settings
// pages, fed by the main window after every inverter transaction.
class TFormDcacBox : public TDraggedWindow {
    Q_OBJECT
  public:
    TFormDcacBox();
    ~TFormDcacBox() override;

    void Attach(const InverterLink& link);

    // The port has opened: not available until the first good read.
    void MarkPortOpened();
    // After every read transaction of a block, answered or not (the view already holds its
    // values); a block beyond the map (a loader transaction) changes the link picture only.
    void RefreshAfterRead(const TransactionReport& report);
    // After every write transaction of a block.
    void RefreshAfterWrite(const TransactionReport& report);
    // The link picture as the not-available flag stands.
    void ShowLinkState();
    void ShowServiceItems();
    bool extendedMode() const { return extended_; }

    RegisterTablePage& tablePage() const { return *table_; }
    InverterGeneralPage& generalPage() const { return *general_; }
    DeviceChart& chart() const { return *chart_; }
    InverterSettingsPage& settingsPage() const { return *settings_; }

  private:
    QWidget* BuildControlPanel();
    // The points of one reading, at the time its reply came.
    void AddChartPoints(const QDateTime& when);

    InverterLink link_;
    bool extended_ = false;
    QStackedWidget* stack_ = nullptr;
    RegisterTablePage* table_ = nullptr;
    InverterGeneralPage* general_ = nullptr;
    InverterInnerPage* inner_ = nullptr;
    InverterSettingsPage* settings_ = nullptr;
    DeviceChart* chart_ = nullptr;
    QList<QAction*> serviceButtons_;
    QPushButton* onOff_ = nullptr;
};

}  // namespace veltrona
