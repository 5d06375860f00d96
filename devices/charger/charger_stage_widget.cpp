/*
 * Edits one charge stage at a time. A wrapped tab bar lists the stages offered by the page state's
 * script, and a check box and six numeric fields show and change that stage's registers in the
 * edited settings. A tab change calls ShowStage, which reads the stage's descriptor flags and the
 * script's field mask to enable widgets, and sets each field's limits from the page state's
 * tables. An edit stores the value, runs the coupling rules, redraws, and emits endCurrentChanged
 * when the end current moved. Rebuild and Clear set showing_, so tab changes during them lead to
 * only one ShowStage at the end.
 */
#include "devices/charger/charger_stage_widget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QVBoxLayout>

#include "devices/charger/charger_texts.h"
#include "devices/charger/charger_view.h"
#include "ui/wrapped_tab_bar.h"

namespace veltrona {
namespace {

// One numeric field of the panel: its stage field id, its register offset within a stage, the
// script mask bit that lets it be edited, its limit step, and the object names and caption of its
// widgets.
struct FieldRow {
    StageField field;
    std::size_t offset;
    std::uint16_t mask;
    std::int32_t step;  // 0: the stage time step table
    const char* edit;
    const char* arrows;
    const char* label;
};

// Rows are in widget order. The constructor pairs row i with fields_[i], and ShowStage finds a
// field's row from its position in fields_, so the two orders must match.
constexpr FieldRow kFieldRows[] = {
    {kFieldCurrent1, kStageCurrent1, kMaskCurrent, 100, "eSettingsStageCurr", "udSettingsStageCurr",
     "Ток, А"},
    {kFieldVoltage1, kStageVoltage1, kMaskVoltage, 10, "eSettingsStageVolt", "udSettingsStageVolt",
     "Напряжение, В"},
    {kFieldFTemp, kStageFTemp, kMaskFTemp, 1, "eSettingsStageFTemp", "udSettingsStageFTemp",
     "КТ, мВ/градус"},
    {kFieldTimePulse, kStageTimePulse, kMaskTimePulse, 1, "eSettingsStageTPulse",
     "udSettingsStageTPulse", "Время импульса, ММ.СС"},
    {kFieldTimePause, kStageTimePause, kMaskTimePause, 1, "eSettingsStageTPause",
     "udSettingsStageTPause", "Время паузы, ММ.СС"},
    {kFieldTimeStage, kStageTimeStage, kMaskTimeStage, 0, "eSettingsStageTime",
     "udSettingsStageTime", "Время, ДД.ЧЧ:ММ"},
};

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ChargerStagePanel::ChargerStagePanel(const ChargerLink& link, ChargerPageState& state,
                                     QWidget* parent)
    : QWidget(parent), link_(link), state_(state) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Up to seven stage names: one row of tabs would cut them in this column.
    tabs_ = new TWrappedTabBar(this);
    tabs_->setObjectName(QStringLiteral("tcSettingsStage"));
    column->addWidget(tabs_);

    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    enable_ = new QCheckBox(QStringLiteral("Разрешение"), body);
    enable_->setObjectName(QStringLiteral("chbSettingsStageEnable"));
    grid->addWidget(enable_, 0, 0, 1, 2);
    // The loop is bounded by fields_.size() and indexes kFieldRows with the same i, so fields_
    // must not hold more entries than kFieldRows.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const FieldRow& row = kFieldRows[i];
        // The number of decimals comes from stage 1's register at this offset and is used for
        // every stage.
        const std::size_t index = StageIndex(1, row.offset);
        fields_[i] = Field{row.field, row.offset, row.mask,
                           AddField(*grid, static_cast<int>(i) + 1, row.edit, row.arrows, row.label,
                                    SettingsDecimals(index))};
        TNumericField* field = fields_[i].widgets.field;
        if (row.field == kFieldTimePulse || row.field == kFieldTimePause) {
            field->SetFormatter(MinutesSeconds());
        } else if (row.field == kFieldTimeStage) {
            field->SetFormatter(UnlimitedWhenZero(DaysHoursMinutes()));
        }
        Field* target = &fields_[i];
        connect(field, &TNumericField::valueEdited, this,
                [this, target](std::int32_t value) { FieldEdited(*target, value); });
    }
    column->addWidget(body);
    column->addStretch(1);

    // Tab changes made inside Rebuild and Clear are ignored while showing_ is set; those functions
    // call ShowStage themselves at the end.
    connect(tabs_, &QTabBar::currentChanged, this, [this] {
        if (!showing_) ShowStage();
    });
    connect(enable_, &QCheckBox::clicked, this, &ChargerStagePanel::EnableClicked);
}

// Maps the current tab to its script stage number. No tab, or a tab beyond the script, gives 0,
// which every caller treats as no stage.
std::size_t ChargerStagePanel::stage() const {
    const int tab = tabs_->currentIndex();
    if (tab < 0 || static_cast<std::size_t>(tab) >= state_.script.stages.size()) return 0;
    return state_.script.stages[static_cast<std::size_t>(tab)].stage;
}

void ChargerStagePanel::Rebuild() {
    showing_ = true;
    while (tabs_->count() > 0)
        tabs_->removeTab(0);
    for (const ChargeScriptStage& offered : state_.script.stages)
        tabs_->addTab(Utf8(StageName(state_.type_code, offered.stage)));
    // Selecting tab 0 while showing_ is set keeps currentChanged from showing a stage before all
    // tabs exist.
    tabs_->setCurrentIndex(0);
    showing_ = false;
    ShowStage();
}

void ChargerStagePanel::Clear() {
    showing_ = true;
    while (tabs_->count() > 0)
        tabs_->removeTab(0);
    showing_ = false;
    // With no tabs, stage() gives 0, so ShowStage blanks every field and disables the widgets.
    ShowStage();
}

void ChargerStagePanel::ShowStage() {
    const std::size_t n = stage();
    const int tab = tabs_->currentIndex();
    // The mask is read by tab position. This is valid because stage() is nonzero only for a tab
    // inside the script.
    const std::uint16_t mask =
        n != 0 ? state_.script.stages[static_cast<std::size_t>(tab)].mask : std::uint16_t{0};
    const std::uint16_t flags = n != 0 ? Edited()[StageIndex(n, kStageDescript)] : 0;

    // A switch-locked descriptor disables the check box. The box is ticked unless the off flag is
    // set.
    enable_->setEnabled(n != 0 && (flags & kStageSwitchLocked) == 0);
    enable_->setChecked(n != 0 && (flags & kStageOff) == 0);
    for (Field& f : fields_) {
        // A field can be edited only when there is a stage, the values-locked flag is clear and
        // its bit is in the script mask. For example, a mask without kMaskVoltage leaves the
        // voltage field filled but disabled.
        const bool editable = n != 0 && (flags & kStageValuesLocked) == 0 && (f.mask & mask) != 0;
        f.widgets.SetEnabled(editable);
        TNumericField& field = *f.widgets.field;
        if (n == 0) {
            field.SetLimits({});
            field.SetValue(0);
            field.edit()->clear();
            continue;
        }
        FieldLimits limits{};
        // Without limit tables the field gets default limits but still shows the edited value.
        if (state_.limits) {
            const ValueRange range = state_.limits->ranges[f.field][n - 1];
            const std::size_t row = static_cast<std::size_t>(&f - fields_.data());
            // Step 0 in the row table takes the step from the per-stage time table. For stage n
            // this is entry n - 1, so stage 3 uses time_step[2].
            const std::int32_t step = kFieldRows[row].step != 0
                                          ? kFieldRows[row].step
                                          : std::int32_t{state_.limits->time_step[n - 1]};
            limits = {range.min, range.max, step};
        }
        field.SetLimits(limits);
        field.SetValue(SettingsFieldValue(Edited(), StageIndex(n, f.offset)));
    }
}

void ChargerStagePanel::FieldEdited(Field& field, std::int32_t value) {
    const std::size_t n = stage();
    // No value is stored without a stage or without limit tables, because the coupling rules need
    // the limits.
    if (n == 0 || !state_.limits) return;
    Edited()[StageIndex(n, field.offset)] = static_cast<std::uint16_t>(value);
    // The end current range and register are remembered so endCurrentChanged fires only when the
    // coupling rules changed one of them.
    const ValueRange before = state_.end_current;
    const std::uint16_t end_before = Edited()[kSetChargeCurrentOff];
    ApplyCouplingRules(Edited(), state_.voltage_code, state_.type_code, n, field.field,
                       *state_.limits, state_.end_current);
    // Redraws after coupling because the rules get all of the edited settings and may have changed
    // other fields of this stage.
    ShowStage();
    if (!(before == state_.end_current) || end_before != Edited()[kSetChargeCurrentOff]) {
        emit endCurrentChanged();
    }
}

void ChargerStagePanel::EnableClicked(bool ticked) {
    const std::size_t n = stage();
    if (n == 0) return;
    std::uint16_t& flags = Edited()[StageIndex(n, kStageDescript)];
    // Ticking clears kStageOff and unticking sets it; other descriptor bits are kept. No redraw or
    // signal follows.
    flags = ticked ? static_cast<std::uint16_t>(flags & ~kStageOff)
                   : static_cast<std::uint16_t>(flags | kStageOff);
}

}  // namespace veltrona
