/*
 * Tests for the code that maps COM numbers to device paths and back. ComNumberFromName reads a
 * "COM<n>" prefix, ResolveComPath puts a link in the program's ports folder ahead of a fixed
 * numbering, EnumeratePorts lists the usable ports from sysfs and /dev trees, and StableDevicePath
 * finds the by-id link behind an opened device. The FakeSystem fixture builds those trees under a
 * new temporary folder for each test, so every call is given its folders explicitly rather than
 * reading the real system.
 */
#include "link/port_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace veltrona {
namespace {

namespace fs = std::filesystem;

// Only uppercase "COM" followed by 1 to 255 counts. 256, a number too long to fit, a prefix with
// no digits and lowercase all give 0. Text after the number is ignored.
TEST(ComNumberFromName, ReadsTheComPrefix) {
    EXPECT_EQ(ComNumberFromName("COM12 (ttyS11)"), 12);
    EXPECT_EQ(ComNumberFromName("COM1"), 1);
    EXPECT_EQ(ComNumberFromName("COM255 (pts/0)"), 255);
    EXPECT_EQ(ComNumberFromName("COM256"), 0);
    EXPECT_EQ(ComNumberFromName("COM99999999999"), 0);
    EXPECT_EQ(ComNumberFromName("CNCA0"), 0);
    EXPECT_EQ(ComNumberFromName("COM"), 0);
    EXPECT_EQ(ComNumberFromName("com3"), 0);
    EXPECT_EQ(ComNumberFromName(""), 0);
}

// A program folder, a sysfs tree and a /dev tree under one temporary folder.
class FakeSystem : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = fs::temp_directory_path() / "veltrona-names-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so pattern then holds the folder it created.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(Ports());
        fs::create_directories(Dev());
    }

    // remove_all deletes the symlinks the tests create, not their targets.
    void TearDown() override { fs::remove_all(root_); }

    fs::path App() const { return root_ / "app"; }
    fs::path Ports() const { return App() / "ports"; }
    fs::path Sys() const { return root_ / "sys"; }
    fs::path Dev() const { return root_ / "dev"; }

    static void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    // An empty regular file stands for a device node in the fake /dev.
    void Node(const std::string& name) const { Write(Dev() / name, ""); }
    // The target need not exist; several tests point a link at a missing "gone" on purpose.
    void Link(const std::string& com, const fs::path& target) const {
        fs::create_symlink(target, Ports() / com);
    }

    // A tty with hardware behind it; type is the sysfs UART type (empty: no attribute).
    void Port(const std::string& name, const std::string& type = "") const {
        // The device directory is what marks a tty as backed by hardware.
        fs::create_directories(Sys() / "class" / "tty" / name / "device");
        if (!type.empty()) Write(Sys() / "class" / "tty" / name / "type", type);
    }

    // A USB adapter: the tty's device is an interface below the USB device with its product.
    void UsbPort(const std::string& name, const std::string& usb, const std::string& product,
                 bool tty_below_interface) const {
        // The tty's sysfs device link points either at the interface directory or at a folder
        // below it. Either way, the product must be found on the USB device above it.
        const fs::path device = Sys() / "devices" / "usb1" / usb;
        Write(device / "idVendor", "0403\n");
        if (!product.empty()) Write(device / "product", product + "\n");
        fs::path tty = device / (usb + ":1.0");
        if (tty_below_interface) tty /= name;
        fs::create_directories(tty);
        fs::create_directories(Sys() / "class" / "tty" / name);
        fs::create_directory_symlink(tty, Sys() / "class" / "tty" / name / "device");
    }

    fs::path root_;
};

// COM5's link wins even though its target is missing. Otherwise numbers 1 to 32 map to ttyS0 to
// ttyS31, 33 to 96 to ttyUSB0 to ttyUSB63, and 97 to 160 to ttyACM0 to ttyACM63; for example, 97
// gives ttyACM0. Numbers outside that range give an empty path, and omitting the dev folder means
// /dev.
TEST_F(FakeSystem, ResolvesALinkBeforeTheFixedMapping) {
    Link("COM5", Dev() / "gone");
    EXPECT_EQ(ResolveComPath(5, App(), Dev()), (Ports() / "COM5").string());
    EXPECT_EQ(ResolveComPath(1, App(), Dev()), (Dev() / "ttyS0").string());
    EXPECT_EQ(ResolveComPath(32, App(), Dev()), (Dev() / "ttyS31").string());
    EXPECT_EQ(ResolveComPath(33, App(), Dev()), (Dev() / "ttyUSB0").string());
    EXPECT_EQ(ResolveComPath(96, App(), Dev()), (Dev() / "ttyUSB63").string());
    EXPECT_EQ(ResolveComPath(97, App(), Dev()), (Dev() / "ttyACM0").string());
    EXPECT_EQ(ResolveComPath(160, App(), Dev()), (Dev() / "ttyACM63").string());
    EXPECT_EQ(ResolveComPath(12, App()), "/dev/ttyS11");
    for (const int com : {0, -1, 161, 256}) {
        EXPECT_EQ(ResolveComPath(com, App(), Dev()), "") << com;
    }
}

// ttyS1 (UART type 0), ttyS2 (no device), ttyUSB5 (no node) and ttyUSB7 (its COM40 link dangles)
// are left out. COM34's link replaces ttyUSB1. COM07, CNCA0, COM and the plain file COM9 are
// ignored. ttyACM2 becomes COM99 (97+2), ttyUSB3 becomes COM36, and USB ports carry their product
// name when they have one.
TEST_F(FakeSystem, ListsRealPortsAndLinksInComOrder) {
    for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyUSB0", "ttyUSB1", "ttyUSB3",
                             "ttyUSB7", "ttyACM2", "pts/3", "pts/4"}) {
        Node(name);
    }
    Port("ttyS0", "4\n");
    Port("ttyS1", "0\n");                                       // no UART answers behind it
    fs::create_directories(Sys() / "class" / "tty" / "ttyS2");  // no hardware at all
    Port("ttyS3");  // no type attribute and no serial driver answer: kept
    UsbPort("ttyUSB0", "1-1", "FT232R USB UART", true);
    UsbPort("ttyACM2", "1-2", "CDC Bridge", false);
    UsbPort("ttyUSB3", "1-4", "", true);
    Port("ttyUSB1");  // its number has a link
    Port("ttyUSB5");  // no device node
    Port("ttyUSB7");  // its number has a dangling link
    Write(root_ / "elsewhere" / "ttyV0", "");

    Link("COM7", Dev() / "pts" / "3");
    Link("COM34", Dev() / "ttyUSB0");
    Link("COM40", Dev() / "gone");
    Link("COM8", root_ / "elsewhere" / "ttyV0");
    Link("COM200", Dev() / "pts" / "4");
    Link("COM07", Dev() / "pts" / "3");
    Link("CNCA0", Dev() / "pts" / "3");
    Link("COM", Dev() / "pts" / "3");
    Write(Ports() / "COM9", "");  // not a link

    const std::vector<std::string> expected = {
        "COM1 (ttyS0)",
        "COM4 (ttyS3)",
        "COM7 (pts/3)",
        "COM8 (ttyV0)",
        "COM33 (ttyUSB0, FT232R USB UART)",
        "COM34 (ttyUSB0, FT232R USB UART)",
        "COM36 (ttyUSB3)",
        "COM99 (ttyACM2, CDC Bridge)",
        "COM200 (pts/4)",
    };
    // The expected list is in COM number order, not in the order the nodes and links were made.
    EXPECT_EQ(EnumeratePorts(App(), Sys(), Dev()), expected);
}

// A relative by-id link counts as well as an absolute one. Opening COM7 resolves through its link
// to ttyUSB0. Of the two links to ttyUSB1, B1 is expected even though B2 was made first. A
// dangling link, a missing folder or an empty path gives an empty result.
TEST_F(FakeSystem, StableNameIsTheByIdLinkThatEndsAtTheOpenedDevice) {
    const fs::path by_id = Dev() / "serial" / "by-id";
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyS0"})
        Node(name);
    fs::create_directories(by_id);
    fs::create_symlink("../../ttyUSB0", by_id / "usb-FTDI_A1-if00-port0");
    fs::create_symlink(Dev() / "ttyUSB1", by_id / "usb-FTDI_B2-if00-port0");
    fs::create_symlink(Dev() / "ttyUSB1", by_id / "usb-FTDI_B1-if00-port0");
    fs::create_symlink(Dev() / "gone", by_id / "usb-FTDI_C3-if00-port0");
    Link("COM7", Dev() / "ttyUSB0");
    Link("COM8", Dev() / "gone");

    const struct {
        fs::path opened;
        fs::path folder;
        std::string stable;
    } cases[] = {
        {Dev() / "ttyUSB0", by_id, (by_id / "usb-FTDI_A1-if00-port0").string()},
        {Ports() / "COM7", by_id, (by_id / "usb-FTDI_A1-if00-port0").string()},
        {Dev() / "ttyUSB1", by_id, (by_id / "usb-FTDI_B1-if00-port0").string()},
        {Dev() / "ttyUSB2", by_id, ""},  // an adapter without a stable name
        {Dev() / "ttyS0", by_id, ""},
        {Ports() / "COM8", by_id, ""},  // leads nowhere
        {Dev() / "ttyUSB0", root_ / "none", ""},
        {"", by_id, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StableDevicePath(c.opened.string(), c.folder), c.stable) << c.opened;
    }
}

}  // namespace
}  // namespace veltrona
