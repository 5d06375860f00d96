#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

#include "devices/inverter/inverter_window_commands.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace veltrona {

class TNumericField;

// The command page ("Команды"): the charging set-points, the EEPROM saves, the device clock
// and the alarm journal. Its values live in the view record's command page state.
class InverterCommandPage : public QWidget {
    Q_OBJECT
  public:
    // The link is the window's; it outlives the page.
    InverterCommandPage(const InverterLink& link, QWidget* parent);

  private:
    QGroupBox* BuildCharging();
    QGroupBox* BuildSaving();
    QGroupBox* BuildClock();
    QGroupBox* BuildJournal();
    // A button that gives a command without a question.
    QPushButton* CommandButton(const char* name, std::uint16_t code, QWidget* parent);

    void ReadChargingSetPoints();
    void SetChargingCurrent();
    void SetChargingVoltage();
    void ReadClock();
    void WriteClock();
    void ShowClock();

    const InverterLink& link_;
    TNumericField* current_ = nullptr;
    TNumericField* voltage_ = nullptr;
    std::array<TNumericField*, 6> clock_{};
    QCheckBox* systemTime_ = nullptr;
};

}  // namespace veltrona
