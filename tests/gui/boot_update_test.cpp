// A firmware update through the monitor itself: the main window's dispatcher hands every
// loader transaction to the update window, and polling comes back after the close.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>

#include "boot/boot_loader_window.h"
#include "devices/bus_devices.h"
#include "devices/inverter/inverter_view.h"
#include "shell/form_general.h"
#include "tests/gui/gui_test_support.h"

namespace veltrona {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kImageBytes = 1000;  // five program requests of 120 words

class BootUpdateTest : public StandInTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartProgram(InverterAloneSettings()));
        ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));
        ASSERT_TRUE(WaitFor([&] { return Summary("eDcacBoxBatteryVoltage").size() > 0; }));
        window().show();
        auto* list = Find<QComboBox>(window(), "cbDeviceList");
        list->setCurrentIndex(kInverterIndex);
        emit list->activated(kInverterIndex);
    }
    TFormBootLoader& window() { return *windows_->bootLoader; }
    QString Summary(const char* name) { return Find<QLineEdit>(General(), name)->text(); }
    void Click(const char* name) { Find<QPushButton>(window(), name)->click(); }

    Bytes LoadImage() {
        Bytes image(kImageBytes);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<std::uint8_t>(i * 13 + 5);
        const std::filesystem::path path =
            std::filesystem::path(folder_.path().toStdString()) / "firmware.bin";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
        FileDialogAnswer answer(path);
        Click("btnFileFlashOpen");
        // The worker takes the image: its name shows once it has.
        EXPECT_TRUE(WaitFor(
            [&] { return !Find<QLineEdit>(window(), "eFileFlashName")->text().isEmpty(); }));
        return image;
    }

    MessageRecorder recorder_{MessageAnswer::kYes};
};

TEST_F(BootUpdateTest, AutomaticRunProgramsTheStandInAndPollingResumes) {
    const Bytes image = LoadImage();
    const std::size_t before = bus_->RequestFrames().size();
    Click("btnAutoProgramFlash");
    // Closed, and the window has heard the close.
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<Bytes> frames = bus_->RequestFrames();
        return std::any_of(frames.begin() + static_cast<std::ptrdiff_t>(before), frames.end(),
                           [](const Bytes& f) { return f[1] == 0x31; }) &&
               !window().session().busy;
    }));
    EXPECT_FALSE(bus_->LoaderOpen());
    const Bytes flash = bus_->Flash();
    ASSERT_GE(flash.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    // The inverter view holds what the loader read out: first the device's type and number.
    const InverterBootInfo& info = General().inverterView().boot_info;
    EXPECT_EQ(info[0], bus_->Register(sim::DeviceId::kInverter, 0));
    EXPECT_EQ(info[1], bus_->Register(sim::DeviceId::kInverter, 1));
    EXPECT_NE(info, InverterBootInfo{});

    // The loader's frames in order, nothing of the inverter's polling among them.
    const std::size_t reads_after = bus_->RequestFrames().size();
    ASSERT_TRUE(WaitFor([&] { return bus_->RequestFrames().size() > reads_after + 8; }));
    const std::vector<Bytes> frames = bus_->RequestFrames();
    std::vector<std::uint8_t> functions;
    std::size_t i = before;
    // A poll already on the line when the button was pressed may still be answered.
    while (i < frames.size() && frames[i][1] != 0x30)
        ++i;
    for (; i < frames.size() && functions.size() < 9; ++i)
        functions.push_back(frames[i][1]);
    const std::vector<std::uint8_t> expected = {0x30, 0x03, 0x20, 0x21, 0x21,
                                                0x21, 0x21, 0x21, 0x31};
    EXPECT_EQ(functions, expected);
    // Polling is back: the inverter's blocks are read again after the close.
    const bool reads_back =
        std::any_of(frames.begin() + static_cast<std::ptrdiff_t>(i), frames.end(),
                    [](const Bytes& f) { return f[1] == 0x03 && (f[2] << 8 | f[3]) == 0x0700; });
    EXPECT_TRUE(reads_back);
}

}  // namespace
}  // namespace veltrona
