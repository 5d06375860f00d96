#pragma once

#include <cstdint>
#include <vector>

#include "link/device_model.h"

class QWidget;

namespace veltrona {

struct BmsView;
class TNumericField;

// What of its register a field shows: all of it, or one byte (the format word's parity and
// stop bits).
enum class BmsFieldPart : std::uint8_t { kWhole, kHighByte, kLowByte };

// A field of the settings page and the register it shows; a pair by its upper register.
struct BmsBoundField {
    TNumericField* field = nullptr;
    std::uint16_t block = 0;
    std::uint16_t index = 0;
    BmsFieldPart part = BmsFieldPart::kWhole;
};
using BmsBoundFields = std::vector<BmsBoundField>;

// The BMS settings tabs of the operating and protection registers: one numeric field per
// register, named "eSet" + the register name ("Trh" written out as "Threshold"), its arrows
// "udSet" + the same. Each field is added to `bound` with its register.
QWidget* BuildBmsOperatingTab(QWidget* parent, BmsBoundFields& bound);
QWidget* BuildBmsVoltageProtectionTab(QWidget* parent, BmsBoundFields& bound);
QWidget* BuildBmsTemperatureProtectionTab(QWidget* parent, BmsBoundFields& bound);
QWidget* BuildBmsCurrentProtectionTab(QWidget* parent, BmsBoundFields& bound);

// Makes the field show a register of that descriptor, read-only: its decimals and range,
// neither typing nor arrows change it.
void ShowRegisterIn(TNumericField& field, const RegisterDescriptor& descriptor);

// The value the field shows of the received registers in `view`.
std::int32_t BmsFieldValue(const BmsView& view, const BmsBoundField& bound);

}  // namespace veltrona
