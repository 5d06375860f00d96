#pragma once

#include <QWidget>

#include "devices/inverter/inverter_slot_settings_widget.h"

namespace veltrona {

// "Настройки 1": which alarms of the two safety words switch the UPS off and which go to the
// device journal.
class InverterAlarmSettingsTab : public QWidget {
    Q_OBJECT
  public:
    InverterAlarmSettingsTab(const InverterLink& link, QWidget* parent);

    void Refresh();

  private:
    InverterBitGroup* shutdown_ = nullptr;
    InverterBitGroup* log_ = nullptr;
};

}  // namespace veltrona
