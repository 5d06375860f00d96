/*
 * Tests the BMS general and settings pages as bare widgets, with no device attached. Children are
 * looked up by object name, and captions are found through label buddies. The tests check tab
 * placement, field limits and initial texts, lamp captions and colours, gauge fills after
 * ShowValues and ShowAvailability, and that no button changes anything beyond two refusal
 * messages. The fixture builds both pages under one parent window, and MessageRecorder and
 * FileDialogAnswer catch any prompt or file dialog the pages raise.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <limits>

#include "devices/bms/bms_general_widget.h"
#include "devices/bms/bms_map.h"
#include "devices/bms/bms_settings_widget.h"
#include "devices/bms/bms_view.h"
#include "devices/bms/bms_window.h"
#include "tests/gui/gui_test_support.h"
#include "ui/indicators.h"
#include "ui/numeric_field.h"

namespace veltrona {
namespace {

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// The caption whose label stands for `field`; empty when none does.
QString CaptionOf(QWidget& root, const QWidget* field) {
    // If several labels share the same buddy, the first one found wins.
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->buddy() == field) return label->text();
    return {};
}

// The index of the tab holding `widget`, -1 when none does.
int TabOf(const QTabWidget& tabs, const QWidget* widget) {
    for (int i = 0; i < tabs.count(); ++i)
        if (tabs.widget(i)->isAncestorOf(widget)) return i;
    return -1;
}

bool HasGroup(QWidget& root, const QString& title) {
    for (const QGroupBox* group : root.findChildren<QGroupBox*>())
        if (group->title() == title) return true;
    return false;
}

// The captions of a lamp list, in lamp order.
QStringList LampCaptions(TFlagLamps& lamps) {
    QStringList captions;
    // Only direct children are taken, so labels nested deeper inside a lamp are left out.
    for (const QLabel* label : lamps.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        captions << label->text();
    return captions;
}

// Members are built in declaration order: window_ comes before the pages it parents, and link_
// before settings_, which takes it by reference. The pages are owned by window_ through Qt
// parenting, so the fixture never deletes them itself.
class BmsPagesTest : public ::testing::Test {
  protected:
    BmsPagesTest() { QLocale::setDefault(QLocale::c()); }

    QWidget window_;
    BmsLink link_;
    BmsGeneralPage* general_ = new BmsGeneralPage(&window_);
    BmsSettingsPage* settings_ = new BmsSettingsPage(link_, &window_);
    MessageRecorder recorder_{MessageAnswer::kYes};
    FileDialogAnswer files_{std::nullopt};
};

// Beyond the checks on the seven listed fields, there must be exactly 8 vertical cell gauges,
// named pbCell_0 to pbCell_7 in order.
TEST_F(BmsPagesTest, GeneralPageHasReadOnlyPackFieldsGaugesAndGroups) {
    EXPECT_EQ(general_->objectName(), "pnlGeneral");
    EXPECT_EQ(Find<QTabWidget>(*general_, "pcGeneral")->count(), 2);
    const struct {
        const char* name;
        const char* caption;
    } fields[] = {
        {"ePackVoltage", "Напряжение АБ, В"},
        {"eDesignCapacity", "Номинальная ёмкость, А*ч"},
        {"eCellVoltageMax", "Максимальное, В"},
        {"eCellTempMin", "Минимальная, °С"},
        {"eTempAmbient", "Температура среды, °С"},
        {"eRelativeStateCharge", "Уровень заряда, %"},
        {"eCycleCount", "Количество циклов заряда"},
    };
    for (const auto& f : fields) {
        auto* field = Find<QLineEdit>(*general_, f.name);
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->isReadOnly()) << f.name;
        EXPECT_EQ(field->text(), "") << f.name;
        EXPECT_EQ(CaptionOf(*general_, field), f.caption) << f.name;
    }
    const auto gauges = general_->findChildren<QProgressBar*>();
    ASSERT_EQ(gauges.size(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(gauges[i]->objectName(), QStringLiteral("pbCell_%1").arg(i));
        EXPECT_EQ(gauges[i]->orientation(), Qt::Vertical) << i;
    }
    for (const char* title : {"Параметры АБ", "Напряжение элементов", "Температура элементов",
                              "Состояние заряда", "Состояние датчиков"})
        EXPECT_TRUE(HasGroup(*general_, QString::fromUtf8(title))) << title;
}

// For each list the test checks the lamp count, the first, middle and last captions, the lamp
// names (prefix plus index) and the initial silver fill of 0xC0C0C0.
TEST_F(BmsPagesTest, FlagListsHaveTheirFlagsInBitOrderAllSilver) {
    const struct {
        const char* group;
        const char* prefix;
        qsizetype count;
        const char* first;
        qsizetype middle;
        const char* middleCaption;
        const char* last;
    } lists[] = {
        {"gbSafetyStatus", "shSafetyStatus", 20, "COV (высокое напряжение элемента)", 7,
         "BALANCE FAIL", "DCNT (количество датчиков не соответствует)"},
        {"gbBatteryStatus", "shBatteryStatus", 9, "FULLY DISCHARGED (АБ разряжена)", 4,
         "TERMINATE DISCHARGE ALARM", "OVER CHARGED ALARM (перезаряд АБ)"},
        {"gbChargeStatus", "shChargeStatus", 8, "CC (АБ заряжена)", 3, "DS",
         "BAL (режим балансировки)"},
        {"gbDinStatus", "shDin_", 4, "Вход 1", 2, "Вход 3", "Вход 4"},
        {"gbDoutStatus", "shDout_", 4, "Выход 1", 1, "Выход 2", "Выход 4"},
    };
    for (const auto& l : lists) {
        auto* lamps = Find<TFlagLamps>(*general_, l.group);
        ASSERT_NE(lamps, nullptr);
        const QStringList captions = LampCaptions(*lamps);
        ASSERT_EQ(lamps->size(), static_cast<std::size_t>(l.count)) << l.group;
        ASSERT_EQ(captions.size(), l.count) << l.group;
        EXPECT_EQ(captions.first(), l.first) << l.group;
        EXPECT_EQ(captions[l.middle], l.middleCaption) << l.group;
        EXPECT_EQ(captions.last(), l.last) << l.group;
        for (std::size_t i = 0; i < lamps->size(); ++i) {
            EXPECT_EQ(lamps->lamp(i).objectName(),
                      QString::fromLatin1(l.prefix) + QString::number(i))
                << l.group;
            EXPECT_EQ(lamps->lamp(i).fill(), QColor(0xC0, 0xC0, 0xC0)) << l.group << i;
        }
    }
}

// Lamps by their flag's kind: a set alarm red, a set state lime, a clear flag dark. Cells 30 mV
// apart fill visibly apart: on a usual span, on the levels' once read. All silver when absent.
TEST_F(BmsPagesTest, FlagKindsAndCellSpansColourAndFill) {
    BmsView view;
    // `put` writes one word into the status block at the index of the named register.
    const auto put = [&](const char* name, std::uint16_t word) {
        view.status[BmsRegisterIndex(kBmsBlockStatus, name)] = word;
    };
    put("SafetyStatusLsb", 0x0001);  // COV
    put("BatteryStatus", 0x000C);    // DISCHARGING, REMAINING CAPACITY ALARM
    put("ChargeStatus", 0x0080);     // BAL
    put("DinDoutStatus", 0x0100);    // output 1, the charge switch
    put("DesignCellNumber", 2);
    view.cell_voltage = {3190, 3220};
    view.protection = {3300, 0, 0, 3000};  // CovTrh, CuvTrh
    const auto gauges = general_->findChildren<QProgressBar*>();
    const auto fill = [&](int i) {
        return static_cast<double>(gauges[i]->value() - gauges[i]->minimum()) /
               (gauges[i]->maximum() - gauges[i]->minimum());
    };
    for (const bool read : {false, true}) {
        // In the first pass the protection block is marked unread, so the fixed span applies. In
        // the second, its bit is set and the 3000–3300 thresholds become the span.
        view.blocks_read = read ? 1u << kBmsBlockProtection : 0;
        general_->ShowValues(view, '.');
        // With the levels read, 3190 and 3220 lie 30 of 300 apart, a fill gap of 0.1, so 0.099
        // leaves room for rounding. On the usual span the gap only has to be at least 0.03.
        EXPECT_GE(fill(1) - fill(0), read ? 0.099 : 0.03) << read;
    }
    const std::pair<const char*, QRgb> lamps[] = {
        {"shSafetyStatus0", kLampRed},   {"shSafetyStatus1", kLampUnlit},
        {"shBatteryStatus2", kLampLime}, {"shBatteryStatus3", kLampRed},
        {"shChargeStatus7", kLampLime},  {"shDout_0", kLampLime},
        {"shDin_0", kLampUnlit}};
    for (const bool absent : {false, true}) {
        general_->ShowAvailability(absent);
        for (const auto& [name, colour] : lamps)
            EXPECT_EQ(Find<TLampShape>(*general_, name)->fill().rgb() & 0xFFFFFF,
                      absent ? kLampDark : colour)
                << name;
    }
    // After the loop's last call, with absent set, the gauge highlight is dark as well.
    EXPECT_EQ(gauges[0]->palette().color(QPalette::Highlight), QColor::fromRgb(kLampDark));
}

TEST_F(BmsPagesTest, RegisterSettingsAreNamedCaptionedRangedAndPlaced) {
    EXPECT_EQ(settings_->objectName(), "pnlSettings");
    auto* tabs = Find<QTabWidget>(*settings_, "pcDeviceSettings");
    ASSERT_NE(tabs, nullptr);
    // The tab indices used below run from 0 to 6.
    ASSERT_EQ(tabs->count(), 7);
    const struct {
        const char* name;
        int tab;
        const char* caption;
        const char* text;
        std::int32_t minimum;
        std::int32_t maximum;
    } fields[] = {
        {"eSetCfVoltage", 0, "Напряжение элемента, В", "0.000", 0, 0xFFFF},
        {"eSetCfCurrent", 0, "Ток, А", "0.000", kMin32, kMax32},
        {"eSetPrechVoltageThreshold", 0, "Порог напряжения, В", "0.000", 0, 0xFFFF},
        {"eSetPrechCurrent", 0, "Ток, А", "0.000", 0, kMax32},
        {"eSetDesignCellNumber", 0, "Количество элементов", "0", -0x8000, 0x7FFF},
        {"eSetTransitionIdleCurrent", 0, "Ток перехода в покой, А", "0.000", -0x8000, 0x7FFF},
        {"eSetBalanceResistor", 0, "Резистор, Ом", "0.000", 0, 0xFFFF},
        {"eSetCovThreshold", 1, "Порог, В", "0.000", 0, 0xFFFF},
        {"eSetCotThreshold", 2, "Порог, °C", "0", -0x8000, 0x7FFF},
        {"eSetOtambTime", 2, "Задержка", "0", 0, 0xFFFF},
        {"eSetUtdRecovery", 2, "Возврат, °C", "0.000", -0x8000, 0x7FFF},
        {"eSetOccThreshold", 3, "Порог, А", "0.000", kMin32, kMax32},
        {"eSetOccTime", 3, "Задержка, с", "0", -0x8000, 0x7FFF},
        {"eSetOcdTime", 3, "Задержка, с", "0", 0, 0xFFFF},
        {"eSetOtdsTime", 3, "Время в разряженном состоянии, мин", "0", 0, 0xFFFF},
        {"eSetDinTime", 3, "Время дискретного входа, мс", "0", 0, 0xFFFF},
        {"eSetAddrDevice", 5, "Адрес", "0", 1, 247},
        {"eSetStopBits", 5, "Число стоп-бит", "1b", 0, 0xFF},
        {"eCmdStateCharge", 6, "Уровень заряда, %", "0", 0, 100},
    };
    for (const auto& f : fields) {
        auto* edit = Find<QLineEdit>(*settings_, f.name);
        ASSERT_NE(edit, nullptr);
        auto* field = qobject_cast<TNumericField*>(edit->parentWidget());
        ASSERT_NE(field, nullptr) << f.name;
        // The arrows' object name is the edit's name with its first letter replaced by "ud":
        // "eSetCfVoltage" gives "udSetCfVoltage".
        const QString arrows = QString::fromLatin1(f.name).replace(0, 1, QStringLiteral("ud"));
        EXPECT_EQ(field->arrows()->objectName(), arrows);
        EXPECT_EQ(TabOf(*tabs, edit), f.tab) << f.name;
        EXPECT_EQ(CaptionOf(*settings_, edit), f.caption) << f.name;
        EXPECT_EQ(edit->text(), f.text) << f.name;
        EXPECT_EQ(field->limits().minimum, f.minimum) << f.name;
        EXPECT_EQ(field->limits().maximum, f.maximum) << f.name;
    }
    // Every operating and protection register but the low halves and the reserves.
    int registers = 0;
    for (const TNumericField* field : settings_->findChildren<TNumericField*>()) {
        const QString name = field->edit()->objectName();
        EXPECT_FALSE(name.contains("Lsb") || name.contains("Reserve") || name.endsWith("Trh"))
            << name.toStdString();
        // Fields on tabs 0 to 3 are counted: 33 plus 45 makes 78.
        if (TabOf(*tabs, field) <= 3) ++registers;
    }
    EXPECT_EQ(registers, 33 + 45);
}

TEST_F(BmsPagesTest, ModesAlarmsAndCommandsArePlacedAndPaired) {
    auto* tabs = Find<QTabWidget>(*settings_, "pcDeviceSettings");
    ASSERT_NE(tabs, nullptr);
    const struct {
        const char* name;
        int tab;
    } controls[] = {{"rbtnSetCapacityWh", 4}, {"rbtnSetModeFloat", 4}, {"cbSetBuzzer", 4},
                    {"cbSetAlarm19", 4},      {"eSetBaudrate", 5},     {"eCmdPassword", 6},
                    {"btnCmdJournalClear", 6}};
    for (const auto& c : controls)
        EXPECT_EQ(TabOf(*tabs, Find<QWidget>(*settings_, c.name)), c.tab) << c.name;
    for (const char* title :
         {"Настройки связи", "Калибровка датчика тока", "Дата/время", "Журнал аварий", "Пароль",
          "Уровень заряда", "Количество циклов заряда"})
        EXPECT_TRUE(HasGroup(*settings_, QString::fromUtf8(title))) << title;

    // The alarm flags read as the SafetyStatus lamps do.
    const QStringList lamps = LampCaptions(*Find<TFlagLamps>(*general_, "gbSafetyStatus"));
    // Alarm checkbox N must carry the caption of SafetyStatus lamp N and start unchecked.
    for (int i = 0; i < lamps.size(); ++i) {
        auto* box = Find<QCheckBox>(*settings_,
                                    QStringLiteral("cbSetAlarm%1").arg(i).toLatin1().constData());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), lamps[i]);
        EXPECT_FALSE(box->isChecked());
    }

    // Each option's two choices exclude each other and nothing else.
    auto* wh = Find<QRadioButton>(*settings_, "rbtnSetCapacityWh");
    auto* ah = Find<QRadioButton>(*settings_, "rbtnSetCapacityAh");
    auto* cyclic = Find<QRadioButton>(*settings_, "rbtnSetModeCyclic");
    auto* plus = Find<QRadioButton>(*settings_, "rbtnSetCellsFromPlus");
    // Clicking Ah clears Wh but leaves the cyclic and plus choices alone, so each pair is its own
    // exclusive group.
    wh->click();
    cyclic->click();
    plus->click();
    EXPECT_TRUE(wh->isChecked() && cyclic->isChecked() && plus->isChecked());
    ah->click();
    EXPECT_FALSE(wh->isChecked());
    EXPECT_TRUE(cyclic->isChecked() && plus->isChecked());
}

TEST_F(BmsPagesTest, ButtonsButReadAndSaveDoNothing) {
    const struct {
        const char* name;
        const char* caption;
    } buttons[] = {{"btnSettingsOpen", "Открыть"},     {"btnSettingsSave", "Сохранить"},
                   {"btnSettingsCompare", "Сравнить"}, {"btnSettingsReceive", "Прочитать"},
                   {"btnSettingsSend", "Передать"},    {"btnSettingsUndo", "Отменить"}};
    for (const auto& b : buttons)
        EXPECT_EQ(Find<QPushButton>(*settings_, b.name)->text(), b.caption) << b.name;
    EXPECT_EQ(Find<QLineEdit>(*settings_, "eFileSettingsName")->text(), "");

    // The pages declare no signals, so a window has nothing to send on.
    for (const QWidget* page : {static_cast<QWidget*>(general_), static_cast<QWidget*>(settings_)})
        EXPECT_EQ(page->metaObject()->methodCount(), QWidget::staticMetaObject.methodCount());

    std::vector<std::pair<QLineEdit*, QString>> texts;
    for (QLineEdit* edit : window_.findChildren<QLineEdit*>())
        texts.emplace_back(edit, edit->text());
    const auto pushButtons = window_.findChildren<QPushButton*>();
    // The six settings buttons, plus eight more elsewhere in the window.
    EXPECT_EQ(pushButtons.size(), 6 + 8);
    for (QPushButton* button : pushButtons)
        button->click();
    // Only Прочитать and Сохранить act, and with nothing polled nor read they refuse.
    ASSERT_EQ(recorder_.messages.size(), 2u);
    EXPECT_EQ(recorder_.Count("Настройки не определены"), 1);
    EXPECT_EQ(recorder_.Count("Устройство не доступно"), 1);
    // No file dialog was opened, no edit text changed, and no checkable button ended up checked
    // after every button was clicked.
    EXPECT_TRUE(files_.folders.empty());
    for (const auto& [edit, text] : texts)
        EXPECT_EQ(edit->text(), text) << edit->objectName().toStdString();
    for (const QAbstractButton* box : window_.findChildren<QAbstractButton*>())
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
}

}  // namespace
}  // namespace veltrona
