/*
 * Checks the BMS window's settings page against a simulated BMS on the bus. Registers are set on
 * the simulator, and the test waits until the polled table shows them. Clicking receive then
 * copies them into read-only fields, and clicking save writes them to a file. The expected field
 * texts and file lines are worked out from the same registers. They come from the simulator
 * through the view helpers, or are spelled out directly for a few fields and lines. A German
 * locale makes every decimal shown use a comma.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstring>

#include "devices/bms/bms_map.h"
#include "devices/bms/bms_settings_file.h"
#include "devices/bms/bms_window.h"
#include "link/value_format.h"
#include "tests/gui/gui_test_support.h"
#include "ui/numeric_field.h"
#include "ui/register_table.h"

namespace veltrona {
namespace {

constexpr std::uint16_t kFormat = 0x6802;
constexpr std::uint16_t kBatteryMode = 0x6803;
constexpr std::uint16_t kChargeCurrent = 0x6C13;  // upper half of an unsigned pair

// The BMS window's settings page against the stand-in BMS.
class BmsSettingsLiveTest : public StandInTest {
  protected:
    // The stand-in's settings registers as a view received them.
    BmsView StandInSettings() const {
        // Builds a view that looks as if every settings block had been received from the
        // simulator. Each word is read from the simulator at the block's base address plus its
        // index and written into the view's storage for that block.
        BmsView view;
        for (const std::uint16_t block : kBmsSettingsBlocks) {
            // ReceivedSet returns a writable span into the view's storage for the block, so
            // writing through it fills the view.
            const std::span<std::uint16_t> set = ReceivedSet(view, block);
            for (std::size_t i = 0; i < set.size(); ++i)
                set[i] = bus_->Register(sim::DeviceId::kBms,
                                        static_cast<std::uint16_t>(kBmsBlocks[block].base + i));
        }
        return view;
    }
    // Returns the text of a line edit found by object name anywhere in the BMS window.
    QString Text(const char* name) { return Find<QLineEdit>(*windows_->sku, name)->text(); }

    // Answers Yes to any message box; the test ends by requiring that none was shown.
    MessageRecorder recorder_{MessageAnswer::kYes};
};

TEST_F(BmsSettingsLiveTest, ReadShowsThePolledRegistersReadOnlyAndSaveWritesThemAsAFile) {
    // The program reads this setting when it starts, so it is written into the temporary folder's
    // ini file before StartProgram.
    QSettings(folder_.filePath("veltrona.ini"), QSettings::IniFormat)
        .setValue("Link/FrameEndByLength", true);
    // With this locale, a value of 3650 at three decimals shows as "3,650".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_NO_FATAL_FAILURE(StartProgram(BmsAloneSettings()));
    // 258 is 0x0102, which the field checks below show as parity "EVEN" and stop bits "1b5".
    ASSERT_EQ(bus_->Command("set bms 0x6802 258"), "ok");  // parity 1, stop bits 2
    ASSERT_EQ(bus_->Command("set bms 0x6803 21"), "ok");   // Вт*ч, from the minus, buzzer
    ASSERT_EQ(bus_->Command("set bms 0x6C13 32768"), "ok");
    RegisterTableModel& table = windows_->sku->tablePage().model();
    ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));
    // The link block comes after the other settings blocks.
    ASSERT_TRUE(WaitFor([&] {
        // BmsTableRow gives a one-based grid row, and the model's Text takes a zero-based row,
        // hence the minus one. Seeing 258 in the Format row means every settings block has been
        // polled at least once.
        return table.Text(static_cast<int>(BmsTableRow(kBmsBlockLink, 2)) - 1, 2) == "258";
    }));
    // Settings fields stay at zero until receive is clicked, even after the table already holds
    // the values.
    EXPECT_EQ(Text("eSetCovThreshold"), "0,000");
    Find<QPushButton>(*windows_->sku, "btnSettingsReceive")->click();
    EXPECT_EQ(Text("eFileSettingsName"), "Настройки из устройства");
    // Taken before the simulator changes again, so it matches what receive copied into the fields.
    const BmsView held = StandInSettings();

    // Every register field by its name: "eSet" + the register name, "Trh" written out.
    int shown = 0;
    for (TNumericField* field : windows_->sku->findChildren<TNumericField*>()) {
        QString name = field->edit()->objectName();
        // Address fields are left out here and checked by exact text below.
        if (!name.startsWith("eSet") || name.startsWith("eSetAddr")) continue;
        // "eSetCovThreshold" becomes "CovTrh", which is the form BmsRegisterName returns.
        name = name.mid(4).replace("Threshold", "Trh");
        bool found = false;
        for (const std::uint16_t block : {kBmsBlockOperating, kBmsBlockProtection}) {
            const std::span<const std::uint16_t> set = ReceivedSet(held, block);
            for (std::size_t i = 0; i < set.size(); ++i) {
                if (QString::fromStdString(BmsRegisterName(block, i)) != name) continue;
                found = true;
                // The expected text comes from the register's own descriptor. Here ',' is passed
                // as the decimal separator, matching the locale.
                const std::string text = FormatRegister(*BmsDescriptor(block, i), set, i, ',');
                EXPECT_EQ(field->edit()->text().toStdString(), text) << name.toStdString();
            }
        }
        // Counts fields that matched a register name. A field with no match adds nothing, so a
        // renamed field shows up as a smaller total.
        shown += found;
    }
    // The operating and protection blocks together must account for 33 + 45 named fields.
    EXPECT_EQ(shown, 33 + 45);
    // The charge current's upper word 32768 adds 32768 × 65536 = 2147483648 to the raw value. The
    // shown text, read at three decimals, leaves 50000 for the lower word the simulator already
    // held.
    for (const auto& [name, text] : {std::pair{"eSetChargeCurrent", "2147533,648"},
                                     {"eSetUtdThreshold", "-20,000"},
                                     {"eSetAddrDevice", "4"},
                                     {"eSetBaudrate", "115200"},
                                     {"eSetParity", "EVEN"},
                                     {"eSetStopBits", "1b5"}})
        EXPECT_EQ(Text(name), text) << name;
    // Each of these buttons must be checked, some of them following from BatteryMode 21 set above.
    for (const char* name : {"rbtnSetCapacityWh", "rbtnSetModeCyclic", "rbtnSetCellsFromMinus",
                             "rbtnSetBalanceDiff", "cbSetBuzzer", "cbSetAlarm0", "cbSetAlarm19"})
        EXPECT_TRUE(Find<QAbstractButton>(*windows_->sku, name)->isChecked()) << name;

    // Typing and the arrows change nothing; a later poll shows only after the next read.
    auto* field = qobject_cast<TNumericField*>(
        Find<QLineEdit>(*windows_->sku, "eSetCovThreshold")->parentWidget());
    ASSERT_NE(field, nullptr);
    // A typed digit, Return and an arrow click must all leave the read-only field at the received
    // value.
    QTest::keyClicks(field->edit(), "9");
    QTest::keyClick(field->edit(), Qt::Key_Return);
    field->arrows()->upButton()->click();
    EXPECT_EQ(field->edit()->text(), "3,650");
    // The table shows the new value once it has been polled, but the field keeps 3,650 until
    // receive is clicked again.
    ASSERT_EQ(bus_->Command("set bms 0x7000 3700"), "ok");
    ASSERT_TRUE(WaitFor([&] {
        return table.Text(static_cast<int>(BmsTableRow(kBmsBlockProtection, 0)) - 1, 2) == "3,700";
    }));
    EXPECT_EQ(field->edit()->text(), "3,650");

    // Answers the save dialog with a path that has no extension; the file then appears as
    // "bms.ini".
    FileDialogAnswer files{folder_.filePath("bms").toStdString()};
    Find<QPushButton>(*windows_->sku, "btnSettingsSave")->click();
    const std::string saved = ReadFile(folder_.filePath("bms.ini").toStdString());
    // The file is composed from the received snapshot, not from the later poll of 3700.
    EXPECT_EQ(saved, ComposeBmsSettings(held).value());
    // The device settings lines, a pair as its two halves, cut from the bytes themselves.
    const auto line = [](const char* key, const char* rest) {
        // Each key is padded with spaces to 48 columns, followed by the rest of the line and a
        // CRLF line end.
        return std::string(key) + std::string(48 - std::strlen(key), ' ') + rest + "\r\n";
    };
    // rfind with position 0 acts as a starts-with check. The file must open with this exact byte
    // header line, followed immediately by the AddrDevice line.
    EXPECT_EQ(saved.rfind("\xcd\xc0\xd1\xd2\xd0\xce\xc9\xca\xc8 \xcf\xd0\xc8\xc1\xce\xd0\xc0 "
                          "\xd1\xca\xd3\r\nAddrDevice ",
                          0),
              0u);
    // UtdTrh is stored as 45536 = 65536 − 20000, shown as -20.000. The OccTrh pair is 1 × 65536 +
    // 34464 = 100000, shown as 100.000 on the upper half's line, and the lower half's comment is
    // left empty.
    for (const std::string& expected :
         {line("CovTrh", "= 3650      //3.650"), line("UtdTrh", "=45536      //-20.000"),
          line("Baudrate", "=    4      //4"), line("Format", "=  258      //258"),
          line("OccTrhLsb", "=34464      //"), line("OccTrh", "=    1      //100.000"),
          line("BatteryMode", "=   21      //21")})
        EXPECT_NE(saved.find(expected), std::string::npos) << expected;
    // Counts the '\n' ending each CRLF line, so the file holds exactly this many lines.
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1 + 3 + 3 + 45 + 50);
    EXPECT_TRUE(recorder_.messages.empty());
}

}  // namespace
}  // namespace veltrona
