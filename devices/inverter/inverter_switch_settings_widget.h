#pragma once

#include <QWidget>

#include "devices/inverter/inverter_slot_settings_widget.h"

namespace veltrona {

// "Настройки": the control, restart and parallel-operation switches, the mains transfer
// thresholds and the inverter's own settings.
class InverterSwitchSettingsTab : public QWidget {
    Q_OBJECT
  public:
    InverterSwitchSettingsTab(const InverterLink& link, QWidget* parent);

    void Refresh();

  private:
    InverterSlotFields fields_;
    std::vector<InverterBitGroup*> switches_;
};

}  // namespace veltrona
