#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>

#include "tests/gui/gui_test_support.h"

namespace veltrona {
namespace {

// The main window's BMS summary against the stand-in BMS, alone on the bus.
class BmsSummaryTest : public StandInTest {
    MessageRecorder recorder_{MessageAnswer::kYes};
};

TEST_F(BmsSummaryTest, ShowsOnlyPinnedRegistersReadAndTurnsRedOnExceptionsOrSilence) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The journal's first read, all exceptions below, takes seconds, not half a minute.
    QSettings(folder_.filePath("veltrona.ini"), QSettings::IniFormat)
        .setValue("Link/FrameEndByLength", true);
    ASSERT_NO_FATAL_FAILURE(StartProgram(BmsAloneSettings()));
    // Pairs low word first: 70000 mV and -1500 mA.
    for (const char* pin : {"0x0008 0x1170", "0x0009 1", "0x000A 0xFA24", "0x000B 0xFFFF",
                            "0x0011 3456", "0x0012 3201", "0x0014 31", "0x0015 -5", "0x0017 87"})
        ASSERT_EQ(bus_->Command(std::string("set bms ") + pin), "ok") << pin;
    const std::pair<const char*, const char*> cases[] = {
        {"eBmsPackVoltage", "70,000 В"},   {"eBmsPackCurrent", "-1,500 А"},
        {"eBmsStateCharge", "87 %"},       {"eBmsCellVoltageMin", "3,201 В"},
        {"eBmsCellVoltageMax", "3,456 В"}, {"eBmsCellTempRange", "-5..31 °С"}};
    auto* link = Find<QLabel>(General(), "imgBmsPgModbus");
    const auto field = [&](const char* name) { return Find<QLineEdit>(General(), name); };
    // Exceptions alone, as from another device at its address: no values, no green link.
    ASSERT_EQ(bus_->Command("exception 0x0000 0xFFFF 2"), "ok");
    ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));
    ASSERT_TRUE(WaitFor([&, n = bus_->RequestCount() + 12] { return bus_->RequestCount() >= n; }));
    EXPECT_EQ(link->property("picture").toString(), "24_24_MODBUS_RED");
    EXPECT_EQ(field("eBmsStateCharge")->text(), "") << "zeros before any read";
    ASSERT_EQ(bus_->Command("exception 0x0000 0xFFFF off"), "ok");
    ASSERT_TRUE(WaitFor([&] { return !field("eBmsPackVoltage")->text().isEmpty(); }));
    for (const auto& [name, text] : cases)
        EXPECT_EQ(field(name)->text(), QString::fromUtf8(text)) << name;
    EXPECT_EQ(link->property("picture").toString(), "24_24_MODBUS_GREEN");
    ASSERT_EQ(bus_->Command("mute bms"), "ok");
    ASSERT_TRUE(
        WaitFor([&] { return link->property("picture").toString() == "24_24_MODBUS_RED"; }));
    for (const auto& [name, text] : cases)
        EXPECT_EQ(field(name)->palette().color(QPalette::Base), QColor(255, 0, 0)) << name;
}

}  // namespace
}  // namespace veltrona
