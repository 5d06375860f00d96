#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include "tests/gui/gui_test_support.h"

namespace veltrona {
namespace {

// The main window's BMS summary against the stand-in BMS, alone on the bus.
class BmsSummaryTest : public StandInTest {
    MessageRecorder recorder_{MessageAnswer::kYes};
};

TEST_F(BmsSummaryTest, ShowsThePinnedRegistersFormattedAndTurnsRedWhileSilent) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_NO_FATAL_FAILURE(StartProgram(BmsAloneSettings()));
    // Pairs low word first: 70000 mV and -1500 mA.
    for (const char* pin : {"0x0008 0x1170", "0x0009 1", "0x000A 0xFA24", "0x000B 0xFFFF",
                            "0x0011 3456", "0x0012 3201", "0x0014 31", "0x0015 -5", "0x0017 87"})
        ASSERT_EQ(bus_->Command(std::string("set bms ") + pin), "ok") << pin;
    ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));
    auto* link = Find<QLabel>(General(), "imgBmsPgModbus");
    const auto field = [&](const char* name) { return Find<QLineEdit>(General(), name); };
    ASSERT_TRUE(WaitFor([&] { return !field("eBmsPackVoltage")->text().isEmpty(); }));
    const std::pair<const char*, const char*> cases[] = {
        {"eBmsPackVoltage", "70,000 В"},   {"eBmsPackCurrent", "-1,500 А"},
        {"eBmsStateCharge", "87 %"},       {"eBmsCellVoltageMin", "3,201 В"},
        {"eBmsCellVoltageMax", "3,456 В"}, {"eBmsCellTempRange", "-5..31 °С"}};
    for (const auto& [name, text] : cases)
        EXPECT_EQ(field(name)->text(), QString::fromUtf8(text)) << name;
    EXPECT_EQ(link->property("picture").toString(), "24_24_MODBUS_GREEN");
    ASSERT_EQ(bus_->Command("mute bms"), "ok");
    ASSERT_TRUE(
        WaitFor([&] { return link->property("picture").toString() == "24_24_MODBUS_RED"; }));
    for (const auto& [name, text] : cases)
        EXPECT_EQ(field(name)->palette().color(QPalette::Base), QColor(255, 0, 0)) << name;
}

// Every reply an exception, as from another device at the BMS's address: no values shown, the
// link not green. Then the values once read, kept with the link red when exceptions return.
TEST_F(BmsSummaryTest, ShowsOnlyValuesReadAndNoGreenLinkForExceptions) {
    ASSERT_NO_FATAL_FAILURE(StartProgram(BmsAloneSettings()));
    ASSERT_EQ(bus_->Command("set bms 0x0017 87"), "ok");
    auto* link = Find<QLabel>(General(), "imgBmsPgModbus");
    auto* charge = Find<QLineEdit>(General(), "eBmsStateCharge");
    const struct {
        const char* command;
        const char* charge;
        const char* picture;
    } rows[] = {{"exception 0x0000 0xFFFF 2", "", "24_24_MODBUS_RED"},
                {"exception 0x0000 0xFFFF off", "87 %", "24_24_MODBUS_GREEN"},
                {"exception 0x0000 0xFFFF 2", "87 %", "24_24_MODBUS_RED"}};
    ASSERT_EQ(bus_->Command(rows[0].command), "ok");
    ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));
    for (const auto& row : rows) {
        ASSERT_EQ(bus_->Command(row.command), "ok") << row.command;
        // A turn or so after the switch, so that the last status read shows.
        const std::size_t requests = bus_->RequestCount() + 12;
        ASSERT_TRUE(WaitFor([&] { return bus_->RequestCount() >= requests; })) << row.command;
        ASSERT_TRUE(WaitFor([&] { return link->property("picture").toString() == row.picture; }))
            << row.command;
        EXPECT_EQ(charge->text(), QString::fromUtf8(row.charge)) << row.command;
        for (const QLineEdit* field :
             Find<QWidget>(General(), "gbBmsBox")->findChildren<QLineEdit*>())
            EXPECT_EQ(field->text().isEmpty(), *row.charge == '\0') << row.command;
    }
}

}  // namespace
}  // namespace veltrona
