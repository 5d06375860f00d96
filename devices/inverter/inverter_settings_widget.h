#pragma once

#include <QWidget>

#include "devices/inverter/inverter_window_commands.h"

class QTabWidget;

namespace veltrona {

class InverterAlarmSettingsTab;
class InverterChargeSettingsTab;
class InverterHiddenSettingsTab;
class InverterLinkSettingsTab;
class InverterSwitchSettingsTab;
class SettingsPanel;

// The settings page of the inverter window: the settings tabs, the command tab and the
// workflow row that moves the settings between the device, a file and the tabs.
class InverterSettingsPage : public QWidget {
    Q_OBJECT
  public:
    InverterSettingsPage(const InverterLink& link, QWidget* parent);

    void ShowServiceItems();

    void OpenSettings();
    void SaveSettings();
    void CompareSettings();
    void ReceiveSettings();
    void SendSettings();
    void UndoSettings();
    // Shows the edit buffers on every settings tab (the command tab excepted).
    void RefreshSettingsPages();

    QTabWidget* tabs() const { return tabs_; }

  signals:
    // The tabs now show the edit buffers as they stand.
    void settingsPagesRefreshed();

  private:
    const InverterLink& link_;
    SettingsPanel* panel_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    InverterSwitchSettingsTab* switches_ = nullptr;
    InverterAlarmSettingsTab* alarms_ = nullptr;
    InverterChargeSettingsTab* charge_ = nullptr;
    InverterLinkSettingsTab* link_tab_ = nullptr;
    InverterHiddenSettingsTab* hidden_ = nullptr;
};

}  // namespace veltrona
