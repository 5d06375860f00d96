#pragma once

#include <QWidget>

#include "devices/inverter/inverter_slot_settings_widget.h"

class QButtonGroup;

namespace veltrona {

// "Настройки 2": battery type and charge stages, the charge settings and the battery and
// input-frequency alarms. A battery type other than User shows its built-in values in the
// preset fields and locks them; the slots keep their own values.
class InverterChargeSettingsTab : public QWidget {
    Q_OBJECT
  public:
    InverterChargeSettingsTab(const InverterLink& link, QWidget* parent);

    void Refresh();

  private:
    void ApplyBatteryType();

    const InverterLink& link_;
    InverterSlotFields fields_;
    QButtonGroup* types_ = nullptr;
    InverterBitGroup* stages_ = nullptr;
};

}  // namespace veltrona
