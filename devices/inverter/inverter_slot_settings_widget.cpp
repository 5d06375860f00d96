/*
 * Builds the numeric fields and bit check boxes of the inverter settings tabs and ties each one to
 * a 16-bit slot of the view's settings or hidden edit buffer. InverterSlotFields makes a captioned
 * field per row, writes each user edit straight into its slot (marking hidden edits), and in Show
 * reloads the limits and values from the view. InverterBitGroup lays out check boxes over single
 * bits of settings words, flips a bit on click and redraws from the buffer. A slot index is the
 * register address minus its block's base, so a row's address must lie in the block of its buffer.
 */
#include "devices/inverter/inverter_slot_settings_widget.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

#include "devices/inverter/inverter_blocks.h"
#include "devices/inverter/inverter_settings_workflow.h"
#include "devices/inverter/inverter_view.h"

namespace veltrona {
namespace {

// The settings buffer maps to the settings block, and any other buffer to the hidden block.
std::uint16_t BlockOf(InverterBuffer buffer) {
    return buffer == InverterBuffer::kSettings ? kInverterBlockSettings : kInverterBlockHidden;
}

// The address must be at or above the block's base: an address 5 above the base gives slot 5.
std::size_t SlotIndex(InverterBuffer buffer, std::uint16_t address) {
    return static_cast<std::size_t>(address - kInverterBlocks[BlockOf(buffer)].base);
}

// Settings fields write into view.edited, and hidden fields into view.hidden.
std::span<std::uint16_t> Slots(InverterView& view, InverterBuffer buffer) {
    if (buffer == InverterBuffer::kSettings) return view.edited;
    return view.hidden;
}

unsigned Decimals(InverterBuffer buffer, std::size_t index) {
    const RegisterDescriptor* descriptor = InverterDescriptor(BlockOf(buffer), index);
    // A register with no descriptor is shown with no decimals.
    return descriptor != nullptr ? descriptor->decimals : 0;
}

// Settings slots use the device's bounds with the row's increment; hidden slots always get the
// full range with step 1, whatever increment the row asks for.
FieldLimits Limits(const InverterView& view, InverterBuffer buffer, const InverterSlotField& f) {
    if (buffer == InverterBuffer::kSettings) {
        return InverterSettingLimits(view, f.index, f.row->increment);
    }
    return InverterHiddenLimits(f.index);
}

bool IsSigned(InverterBuffer buffer, std::size_t index) {
    if (buffer == InverterBuffer::kSettings) return InverterSettingSigned(index);
    // For a hidden slot, signedness is read off its full range: a negative minimum means signed.
    return InverterHiddenLimits(index).minimum < 0;
}

}  // namespace

QString ArrowsName(const char* edit_name) {
    // Drops the first character and puts "ud" in front: "eSetInverterVoltage" becomes
    // "udSetInverterVoltage". The name needs at least one character.
    return QStringLiteral("ud") + QString::fromLatin1(edit_name + 1);
}

void InverterSlotField::SetEnabled(bool enabled) const {
    label->setEnabled(enabled);
    field->setEnabled(enabled);
}

InverterSlotFields::InverterSlotFields(const InverterLink& link, InverterBuffer buffer)
    : link_(link), buffer_(buffer) {}

void InverterSlotFields::AddRows(std::span<const InverterFieldRow> rows, QGridLayout& grid) {
    QWidget* parent = grid.parentWidget();
    int line = 0;
    for (const InverterFieldRow& row : rows) {
        // Both widgets are parented to the grid's widget; the field is named after the row, and
        // its arrows by ArrowsName.
        InverterSlotField added{
            &row, SlotIndex(buffer_, row.address),
            new QLabel(QString::fromUtf8(row.caption), parent),
            new TNumericField(row.name, ArrowsName(row.name).toLatin1().constData(), parent)};
        added.field->SetDecimals(Decimals(buffer_, added.index));
        grid.addWidget(added.label, line, 0);
        // One grid line per row: the caption goes in column 0 and the field in column 1, and only
        // then does the counter advance.
        grid.addWidget(added.field, line++, 1);
        // Captured by value: the fields may outlive this table while their page goes down.
        const InverterLink* link = &link_;
        const InverterBuffer buffer = buffer_;
        const std::size_t index = added.index;
        // The field itself is the connection's context, so the handler ends with the field and
        // never touches this table.
        QObject::connect(added.field, &TNumericField::valueEdited, added.field,
                         [link, buffer, index](std::int32_t value) {
                             if (link->view == nullptr) return;
                             // The value is cut to 16 bits, so -1 is stored as 0xFFFF.
                             Slots(*link->view, buffer)[index] = static_cast<std::uint16_t>(value);
                             if (buffer == InverterBuffer::kHidden) {
                                 // This mark is what makes SendInverterSettings also write the
                                 // hidden block.
                                 link->view->edit_flags |= kInvEditHidden;
                             }
                         });
        // The entry keeps a pointer to the caller's row, so the rows must outlive this table.
        fields_.push_back(added);
    }
}

void InverterSlotFields::AddGroups(std::span<const InverterFieldGroup> groups, QBoxLayout& column,
                                   QWidget* parent) {
    for (const InverterFieldGroup& group : groups) {
        auto* box = new QGroupBox(QString::fromUtf8(group.caption), parent);
        // The grid is set on the box, so the rows' widgets become children of the box.
        AddRows(group.rows, *new QGridLayout(box));
        column.addWidget(box);
    }
}

void InverterSlotFields::Show() const {
    if (link_.view == nullptr) return;
    for (const InverterSlotField& f : fields_) {
        // Limits are set again on each Show, since the bound blocks may have been read since the
        // last one.
        f.field->SetLimits(Limits(*link_.view, buffer_, f));
        f.field->SetValue(SlotValue(f.index));
    }
}

std::int32_t InverterSlotFields::SlotValue(std::size_t index) const {
    // Without a view the slot reads as 0.
    const std::uint16_t raw = link_.view != nullptr ? Slots(*link_.view, buffer_)[index] : 0;
    return IsSigned(buffer_, index) ? std::int32_t{static_cast<std::int16_t>(raw)}
                                    : std::int32_t{raw};
}

std::vector<InverterBitBox> SettingBits(std::uint16_t address, const char* prefix,
                                        std::span<const char* const> suffixes,
                                        std::span<const std::string_view> captions) {
    std::vector<InverterBitBox> boxes;
    // Stops at the shorter of the two lists; box k always stands for bit k of one register.
    for (std::size_t bit = 0; bit < captions.size() && bit < suffixes.size(); ++bit) {
        boxes.push_back(
            {QString::fromLatin1(prefix) + QString::fromLatin1(suffixes[bit]),
             QString::fromUtf8(captions[bit].data(), static_cast<qsizetype>(captions[bit].size())),
             SlotIndex(InverterBuffer::kSettings, address), static_cast<unsigned>(bit)});
    }
    return boxes;
}

std::vector<InverterBitBox> NumberedBits(std::uint16_t address, const char* prefix,
                                         std::size_t first_number,
                                         std::span<const std::string_view> captions) {
    std::vector<InverterBitBox> boxes;
    // For example, first_number 1 names the boxes prefix1, prefix2 and so on, still on bits 0, 1
    // and so on.
    for (std::size_t bit = 0; bit < captions.size(); ++bit) {
        boxes.push_back(
            {QString::fromLatin1(prefix) + QString::number(first_number + bit),
             QString::fromUtf8(captions[bit].data(), static_cast<qsizetype>(captions[bit].size())),
             SlotIndex(InverterBuffer::kSettings, address), static_cast<unsigned>(bit)});
    }
    return boxes;
}

InverterBitGroup::InverterBitGroup(const QString& title, std::vector<InverterBitBox> boxes,
                                   int columns, const InverterLink& link, QWidget* parent)
    : QGroupBox(title, parent), link_(link), boxes_(std::move(boxes)) {
    auto* grid = new QGridLayout(this);
    // Boxes fill columns from top to bottom: 7 boxes in 3 columns give 3 rows, so box 4 lands in
    // row 1, column 1. With no boxes the loop never divides by rows.
    const int rows = (static_cast<int>(boxes_.size()) + columns - 1) / columns;
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        auto* check = new QCheckBox(boxes_[i].caption, this);
        check->setObjectName(boxes_[i].name);
        const int at = static_cast<int>(i);
        grid->addWidget(check, at % rows, at / rows);
        // Only a click toggles a bit: setChecked from Show does not emit clicked.
        connect(check, &QCheckBox::clicked, this, [this, i] {
            const std::span<std::uint16_t> words = EditedSettings(link_);
            if (words.empty()) return;
            // XOR flips only the chosen bit (bit 3 flips with 0x0008); Show then resyncs every
            // box, including others on the same word.
            words[boxes_[i].index] ^= static_cast<std::uint16_t>(1u << boxes_[i].bit);
            Show();
        });
        checks_.push_back(check);
    }
}

void InverterBitGroup::Show() {
    const std::span<std::uint16_t> words = EditedSettings(link_);
    // Without a view the boxes keep the state they already show.
    if (words.empty()) return;
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        checks_[i]->setChecked((words[boxes_[i].index] >> boxes_[i].bit & 1u) != 0);
    }
}

std::span<std::uint16_t> EditedSettings(const InverterLink& link) {
    if (link.view == nullptr) return {};
    return link.view->edited;
}

}  // namespace veltrona
