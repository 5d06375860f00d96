#pragma once

#include <QGroupBox>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "devices/inverter/inverter_window_commands.h"
#include "ui/numeric_field.h"

class QBoxLayout;
class QCheckBox;
class QGridLayout;
class QLabel;

namespace veltrona {

// The edit buffer of the view that a settings control works on.
enum class InverterBuffer : std::uint8_t { kSettings, kHidden };

// One numeric field of a settings table: caption, the edit's object name (its arrows named by
// ArrowsName), register address and the arrows' step.
struct InverterFieldRow {
    const char* caption;
    const char* name;
    std::uint16_t address;
    std::int32_t increment = 1;
    bool preset = false;  // locked while a battery type other than User is chosen
};

struct InverterFieldGroup {
    const char* caption;
    std::span<const InverterFieldRow> rows;
};

struct InverterSlotField {
    const InverterFieldRow* row = nullptr;
    std::size_t index = 0;  // slot in the buffer
    QLabel* label = nullptr;
    TNumericField* field = nullptr;
    void SetEnabled(bool enabled) const;
};

// Numeric fields over the slots of one edit buffer: what the user stores goes to its slot (a
// hidden setting also marks the hidden edit); Show sets limits, step and value from the view.
class InverterSlotFields {
  public:
    InverterSlotFields(const InverterLink& link, InverterBuffer buffer);

    // The rows into an empty `grid`, one row each: caption in column 0, field in column 1.
    void AddRows(std::span<const InverterFieldRow> rows, QGridLayout& grid);
    // One group box per group, added to `column`.
    void AddGroups(std::span<const InverterFieldGroup> groups, QBoxLayout& column, QWidget* parent);
    void Show() const;
    // The value a slot holds as its field shows it: signed registers read signed.
    std::int32_t SlotValue(std::size_t index) const;

    const std::vector<InverterSlotField>& fields() const { return fields_; }

  private:
    const InverterLink& link_;
    InverterBuffer buffer_;
    std::vector<InverterSlotField> fields_;
};

// One check box of a bit group: bit `bit` of settings slot `index`.
struct InverterBitBox {
    QString name;
    QString caption;
    std::size_t index;
    unsigned bit;
};

// Check boxes for consecutive bits from 0 of the settings register at `address`, one per
// caption: named prefix + suffix, or prefix + a running number from `first_number`.
std::vector<InverterBitBox> SettingBits(std::uint16_t address, const char* prefix,
                                        std::span<const char* const> suffixes,
                                        std::span<const std::string_view> captions);
std::vector<InverterBitBox> NumberedBits(std::uint16_t address, const char* prefix,
                                         std::size_t first_number,
                                         std::span<const std::string_view> captions);

// A group of check boxes over bits of the settings buffer. A click toggles its bit and shows
// the group again from the slots; showing never toggles a bit.
class InverterBitGroup : public QGroupBox {
    Q_OBJECT
  public:
    InverterBitGroup(const QString& title, std::vector<InverterBitBox> boxes, int columns,
                     const InverterLink& link, QWidget* parent);

    void Show();

  private:
    const InverterLink& link_;
    std::vector<InverterBitBox> boxes_;
    std::vector<QCheckBox*> checks_;
};

// The object name of a field's arrows: "ud" in place of the edit name's leading "e".
QString ArrowsName(const char* edit_name);

// The settings edit buffer, empty before a view is attached.
std::span<std::uint16_t> EditedSettings(const InverterLink& link);

}  // namespace veltrona
