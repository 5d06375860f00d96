/*
 * Declares the hidden service tab. The page is built once from a ChargerLink and then driven by
 * the charger window's refresh steps, whose public methods update the calibration buttons,
 * readings, lamps and capability boxes.
 */
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

#include "devices/charger/charger_calibration.h"
#include "devices/charger/charger_window_commands.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace veltrona {

class TLampShape;
class TUpDown;

// The hidden settings tab: what the charger supports, the calibration of its measurement and
// setpoint coefficients, and the counter and factory resets.
class ChargerServicePage : public QWidget {
    Q_OBJECT
  public:
    ChargerServicePage(const ChargerLink& link, QWidget* parent);

    // Refresh steps of the charger window.
    void MarkPortOpened();
    void CalibrationStateWatch();
    void ShowCalibrationValues();
    void MarkCalibrationWritten(const BlockWriteState& state);
    void ShowCapabilities();

  private:
    QWidget* BuildBattery();
    QWidget* BuildCalibration();
    QWidget* BuildCounters();
    QWidget* BuildCommands();
    QPushButton* AddButton(QWidget* parent, const char* name, const char* caption);

    void Tell(CalibrationRefusal refusal);
    bool Available();
    bool Confirmed(const QString& question);
    void Show(const CalibrationOutcome& outcome);
    void ShowCoefficients(const CalibrationCoefficients& coefficients);
    void ColourLamps(std::uint8_t lamps, QRgb colour);
    void ShowButtons(bool enabled);

    void Enable();
    void SetDefault();
    void Store();
    void Disable();
    void Step(std::size_t coefficient, int direction);
    void AskCommand(const QString& action, std::uint16_t code);

    // Held by reference, so the link must outlive the page. Its view and inbox may be null, and
    // the handlers check them.
    const ChargerLink& link_;
    // Sizes must match the four voltage rows and six type rows that the build and tick loops
    // index.
    std::array<QCheckBox*, 4> voltages_{};
    std::array<QCheckBox*, 6> types_{};
    QLineEdit* eSettings2CalibrVoltBatt_ = nullptr;
    QLineEdit* eSettings2CalibrCurrBatt_ = nullptr;
    std::array<QLineEdit*, kCalibrationCoefficients> coefficients_{};
    // Index i of coefficients_, arrows_ and lamps_ belongs to the same coefficient and to bit i of
    // the lamp masks.
    std::array<TUpDown*, kCalibrationCoefficients> arrows_{};
    std::array<TLampShape*, kCalibrationCoefficients> lamps_{};
    QPushButton* btnSettings2CalibrEnable_ = nullptr;
    std::array<QPushButton*, 3> calibrating_{};  // Default, Write, Disable
};

}  // namespace veltrona
