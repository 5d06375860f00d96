/*
 * Queues single inverter block writes through QueueInverterBlockWrite and watches the progress
 * dialog and the bus. SetUp waits until polling has read link address 3 and a nonzero first
 * setting, so edits and address checks start from known data. One test makes a settings register
 * refuse writes and checks that the dialog keeps its data error through the replies that follow.
 * The other writes a new link set and checks that requests, saved program settings and polling all
 * move to the new address.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>

#include "devices/bus_devices.h"
#include "devices/inverter/inverter_map.h"
#include "devices/inverter/inverter_view.h"
#include "files/program_settings.h"
#include "shell/form_general.h"
#include "shell/form_process.h"
#include "shell/settings_write_follow_up.h"
#include "tests/gui/gui_test_support.h"

namespace veltrona {
namespace {

using sim::DeviceId;

// Writes of the inverter's settings blocks against the stand-in: the progress dialog and the
// adoption of new line settings, as the settings pages will queue them.
class InverterSettingsWriteTest : public StandInTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartProgram(InverterAloneSettings()));
        ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));
        ASSERT_TRUE(WaitFor([&] {
            return !View().not_available && View().received.link[0] == 3 &&
                   View().received.settings[0] != 0;
        }));
    }
    TFormProcess& Process() { return *windows_->process; }
    InverterView& View() { return General().inverterView(); }
    void Queue(std::uint16_t block) {
        ASSERT_TRUE(QueueInverterBlockWrite(General().inbox(), View(), block));
    }
    bool ErrorShown() {
        return Find<QLabel>(Process(), "labProcessError")->text() == "Ошибка данных" &&
               !Find<QPushButton>(Process(), "btnClose")->isHidden();
    }

    MessageRecorder recorder_{MessageAnswer::kYes};
};

TEST_F(InverterSettingsWriteTest, ARefusedRegisterKeepsTheDialogsErrorThroughLaterReplies) {
    // Writes the received values back, so only the refusal can change the outcome.
    View().edited = View().received.settings;
    ASSERT_EQ(bus_->Command("exception 0x3601 0x3601 3"), "ok");
    // Requests are counted from here, so only those made for this write are searched.
    const std::size_t queued = bus_->RequestCount();
    Queue(kInverterBlockSettings);
    ASSERT_TRUE(WaitFor([&] { return Process().windowTitle() == "Сохранение настроек"; }));
    // The 53 writes after the refused one all succeed; the error stays.
    const auto last = static_cast<std::uint16_t>(kInvControlMode + kInverterSettingsCount - 1);
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<sim::RequestHead> heads = RequestsSince(queued);
        return !WriteWaiting(View().writes, kInverterBlockSettings) &&
               std::any_of(heads.begin(), heads.end(), [&](const sim::RequestHead& head) {
                   return head.function == 0x10 && head.start == last;
               });
    }));
    EXPECT_TRUE(ErrorShown());
    EXPECT_TRUE(Process().IsShown());
    // Closing the dialog and switching the exception off shows that a write with no refusal opens
    // the dialog and closes it without help.
    Find<QPushButton>(Process(), "btnClose")->click();

    ASSERT_EQ(bus_->Command("exception 0x3601 0x3601 off"), "ok");
    Queue(kInverterBlockSettings);
    ASSERT_TRUE(WaitFor([&] { return Process().IsShown(); }));
    ASSERT_TRUE(WaitFor([&] { return !Process().IsShown(); }));
}

TEST_F(InverterSettingsWriteTest, NewLineSettingsAreAdoptedOnceTheLinkBlockIsWritten) {
    View().link = {5, 4, 0};
    Queue(kInverterBlockLink);
    ASSERT_TRUE(WaitFor([&] { return Process().windowTitle() == "Сохранение настроек RS-485"; }));
    ASSERT_TRUE(WaitFor([&] { return !Process().IsShown(); }));
    // Requests sent before the dialog closed may still have used the old address.
    const std::size_t closed = bus_->RequestCount();
    EXPECT_EQ(bus_->Address(DeviceId::kInverter), 5);
    // Requests go to the new address from the one after any already under way.
    ASSERT_TRUE(WaitFor([&] { return bus_->RequestCount() > closed + 2; }));
    const std::vector<sim::RequestHead> since = RequestsSince(closed + 1);
    EXPECT_TRUE(std::all_of(since.begin(), since.end(),
                            [](const sim::RequestHead& head) { return head.address == 5; }));
    ProgramSettings saved;
    LoadProgramSettings(folder_.path().toStdString(), saved, {});
    EXPECT_EQ(saved.devices[kInverterIndex].address, 5);
    // Baud code 4 is stored as 115200.
    EXPECT_EQ(saved.devices[kInverterIndex].baudrate, 115200);
    // No reply is awaited any more once the new settings are adopted.
    EXPECT_FALSE(General().followUp().waitReplyTimer().isActive());
    // Polling goes on at the new address.
    View().received.link[0] = 0;
    ASSERT_TRUE(WaitFor([&] { return View().received.link[0] == 5; }));
    EXPECT_TRUE(recorder_.messages.empty());
}

}  // namespace
}  // namespace veltrona
