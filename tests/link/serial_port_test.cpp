/*
 * Exercises the serial port two ways: BuildTermios is checked as a pure function from requested
 * settings to a raw termios, and SerialPort itself is driven against a pseudo-terminal whose
 * master end the fixture reads and writes as the device. The fixture's helpers poll WaitEvent,
 * BytesQueued and the master descriptor in loops bounded by kPatienceMicros, so a missing event or
 * byte fails an expectation instead of hanging the run. Each fixture test opens the port itself,
 * and TearDown closes it before releasing the descriptors.
 */
#include "link/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "link/monotonic_clock.h"
#include "ui/link_texts.h"

namespace veltrona {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two seconds, in microseconds: the upper bound on every polling loop below.
constexpr std::int64_t kPatienceMicros = 2'000'000;

// Defaults to 8 data bits and code 0 for parity and stop bits; the cases below show which codes
// mean what.
PortSettings Settings(std::int32_t baudrate, std::int32_t data_bits = 8, std::int32_t parity = 0,
                      std::int32_t stop_bits = 0) {
    PortSettings settings;
    settings.Baudrate = baudrate;
    settings.DataBits = data_bits;
    settings.Parity = parity;
    settings.StopBits = stop_bits;
    return settings;
}

speed_t OutputSpeed(const termios& tio) {
    return cfgetospeed(&tio);
}

TEST(BuildTermios, RatesOutsideTheListRunAt9600) {
    // 460800 and 14400 are not in the port's accepted list and 0 is no rate at all; each falls
    // back to 9600 without a custom rate.
    for (const std::int32_t rate : {460800, 14400, 0}) {
        const LineTermios line = BuildTermios(termios{}, Settings(rate));
        EXPECT_EQ(line.baudrate, 9600) << rate;
        EXPECT_FALSE(line.custom_rate) << rate;
        EXPECT_EQ(OutputSpeed(line.tio), B9600) << rate;
    }
    EXPECT_EQ(OutputSpeed(BuildTermios(termios{}, Settings(300)).tio), B300);
    EXPECT_EQ(OutputSpeed(BuildTermios(termios{}, Settings(115200)).tio), B115200);
    EXPECT_EQ(OutputSpeed(BuildTermios(termios{}, Settings(230400)).tio), B230400);
    // 256000 has no standard Bnnn constant, so it is kept as given and flagged as a custom rate
    // instead of falling back.
    const LineTermios fast = BuildTermios(termios{}, Settings(256000));
    EXPECT_EQ(fast.baudrate, 256000);
    EXPECT_TRUE(fast.custom_rate);
}

TEST(BuildTermios, RawFrameFormatFallsBackToEightNoneOne) {
    struct Case {
        std::int32_t data_bits, parity, stop_bits;
        tcflag_t expected;
    };
    // As the expectations show: parity 1 is odd, 2 even, 3 mark (CMSPAR with PARODD), 4 space;
    // stop bits 1 and 2 both set CSTOPB; out-of-range fields give 8 data bits, no parity and one
    // stop bit.
    constexpr Case kCases[] = {
        {9, 7, 3, CS8},
        {5, 0, 0, CS5},
        {7, 1, 1, CS7 | PARENB | PARODD | CSTOPB},
        {6, 2, 2, CS6 | PARENB | CSTOPB},
        {8, 3, 0, CS8 | PARENB | CMSPAR | PARODD},
        {8, 4, -1, CS8 | PARENB | CMSPAR},
    };
    // The starting settings carry flow control, line editing, echo and a blocking read, so each
    // case checks that these are cleared rather than inherited.
    termios current{};
    current.c_iflag = IXON | IXOFF | ICRNL | INPCK;
    current.c_lflag = ICANON | ECHO;
    current.c_cflag = CRTSCTS | PARENB | CSTOPB;
    current.c_cc[VMIN] = 1;
    current.c_cc[VTIME] = 5;
    for (const Case& c : kCases) {
        const termios tio =
            BuildTermios(current, Settings(9600, c.data_bits, c.parity, c.stop_bits)).tio;
        EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS), c.expected)
            << c.data_bits << "/" << c.parity << "/" << c.stop_bits;
        // CLOCAL ignores the modem lines and CREAD enables the receiver; both must be set whatever
        // the frame format.
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INPCK), 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
        // VMIN and VTIME both zero make a read return at once with whatever is queued.
        EXPECT_EQ(tio.c_cc[VMIN] + tio.c_cc[VTIME], 0);
    }
}

// The port opens a pseudo-terminal's slave; the test plays the device on the master.
class PtyPort : public ::testing::Test {
  protected:
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        // Both calls return 0 on success and -1 on failure, so their OR is 0 only if both succeed;
        // the bitwise OR also makes both run.
        ASSERT_EQ(grantpt(master_) | unlockpt(master_), 0);
        // ptsname names the slave device that the port later opens by path.
        path_ = ptsname(master_);
        // Our own hold on the slave keeps the master readable when the port closes.
        keeper_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(keeper_, 0);
    }

    void TearDown() override {
        port_.Close();
        close(keeper_);
        // master_ is -1 when a test has already closed it to hang up the line.
        if (master_ >= 0) close(master_);
    }

    void OpenPort(const PortSettings& settings = Settings(115200)) {
        const LinkFault fault = port_.Open(settings, path_);
        ASSERT_FALSE(fault.failed()) << LinkFaultText(fault);
    }

    termios MasterTermios() const {
        termios tio{};
        EXPECT_EQ(tcgetattr(master_, &tio), 0);
        return tio;
    }

    // Every event seen until one of the wanted ones arrives (or the patience runs out).
    std::uint16_t WaitFor(std::uint16_t wanted) {
        std::uint16_t seen = 0;
        for (const std::int64_t end = MonotonicMicros() + kPatienceMicros;
             (seen & wanted) == 0 && MonotonicMicros() < end;) {
            std::uint32_t status = 0;
            std::uint16_t mask = 0;
            int error = 0;
            // WaitEvent must set status 1 when it returns true and 3 when it returns false, and
            // error stays 0 on a live line.
            EXPECT_EQ(port_.WaitEvent(status, mask, error) ? 1u : 3u, status);
            EXPECT_EQ(error, 0);
            seen |= mask;
        }
        return seen;
    }

    bool WaitQueued(std::size_t count) {
        const std::int64_t end = MonotonicMicros() + kPatienceMicros;
        // Yields instead of sleeping so the count is seen soon after the bytes arrive.
        while (port_.BytesQueued() < count && MonotonicMicros() < end)
            std::this_thread::yield();
        return port_.BytesQueued() >= count;
    }

    Bytes ReadMaster(std::size_t count) const {
        Bytes bytes(count);
        std::size_t got = 0;
        for (const std::int64_t end = MonotonicMicros() + kPatienceMicros;
             got < count && MonotonicMicros() < end;) {
            // Polls 10 ms at a time so the deadline is checked even when nothing comes; on
            // time-out the vector is cut to what arrived, so a comparison shows the short read.
            pollfd descriptor{master_, POLLIN, 0};
            if (poll(&descriptor, 1, 10) <= 0) continue;
            const ssize_t n = read(master_, bytes.data() + got, count - got);
            if (n > 0) got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }

    int master_ = -1;
    int keeper_ = -1;
    std::string path_;
    SerialPort port_;
};

TEST_F(PtyPort, OpenConfiguresTheLine) {
    // 460800 is outside the accepted list, so the line must end at 9600, while stop-bit code 1
    // must still reach it as CSTOPB.
    OpenPort(Settings(460800, 8, 0, 1));
    termios tio = MasterTermios();
    EXPECT_EQ(OutputSpeed(tio), B9600);
    EXPECT_EQ(tio.c_cflag & CSTOPB, CSTOPB);
    EXPECT_EQ(tio.c_lflag & ICANON, 0u);
    port_.Close();

    OpenPort(Settings(256000));
    tio = MasterTermios();
    EXPECT_EQ(tio.c_cflag & CBAUD, static_cast<tcflag_t>(CBAUDEX));  // a rate set through BOTHER
}

TEST_F(PtyPort, OpenIsExclusiveAndFailsWithTheSystemText) {
    OpenPort();
    // Two bytes queued before the second open let the test see that the refusal does not flush
    // them.
    ASSERT_EQ(write(master_, "xy", 2), 2);
    ASSERT_TRUE(WaitQueued(2));
    SerialPort second;
    // A second SerialPort on the same path is refused while the first holds it, with the system
    // text for EWOULDBLOCK.
    EXPECT_EQ(LinkFaultText(second.Open(Settings(9600), path_)), std::strerror(EWOULDBLOCK));
    // The refused open must leave the first port's line and queues alone.
    EXPECT_EQ(OutputSpeed(MasterTermios()), B115200);
    EXPECT_EQ(port_.BytesQueued(), 2u);
    port_.Close();
    // Once the first port is closed, the path can be opened again.
    EXPECT_FALSE(second.Open(Settings(9600), path_).failed());

    // An empty path names no file (ENOENT); /dev/null opens but is not a terminal, so it fails
    // with ENOTTY.
    EXPECT_EQ(LinkFaultText(port_.Open(Settings(9600), "")), std::strerror(ENOENT));
    EXPECT_EQ(LinkFaultText(port_.Open(Settings(9600), "/dev/null")), std::strerror(ENOTTY));
}

TEST_F(PtyPort, QuietLineTimesOutAfterAMillisecond) {
    OpenPort();
    // Two calls in a row show the time-out holds beyond the first; mask and error start at values
    // WaitEvent must overwrite.
    for (int call = 0; call < 2; ++call) {
        std::uint32_t status = 0;
        std::uint16_t mask = 0xFFFF;
        int error = -1;
        const std::int64_t start = MonotonicMicros();
        EXPECT_FALSE(port_.WaitEvent(status, mask, error));
        EXPECT_GE(MonotonicMicros() - start, 1000);
        EXPECT_EQ(status, 3u);
        EXPECT_EQ(mask, 0);
        EXPECT_EQ(error, 0);
    }
}

TEST_F(PtyPort, ReceivedBytesRaiseRxCharAndReadOneLessThanCapacity) {
    OpenPort();
    Bytes buffer(4096);
    // received starts at 99 so the test sees Read set it to 0, and still return true, on an empty
    // line.
    std::size_t received = 99;
    EXPECT_TRUE(port_.Read(buffer.data(), 10, received, buffer.size()));
    EXPECT_EQ(received, 0u);

    Bytes sent(5000);
    // The pattern is i*7 modulo 256, so a dropped, repeated or reordered byte changes the
    // comparison.
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_EQ(write(master_, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    EXPECT_NE(WaitFor(kEvRxChar) & kEvRxChar, 0);
    // Waiting until 4095 bytes are queued lets the capped read below fill its whole allowance.
    ASSERT_TRUE(WaitQueued(4095));
    // Asking for 5000 bytes with a capacity of 4096 delivers 4095: one less than the capacity,
    // even though the count asks for more.
    ASSERT_TRUE(port_.Read(buffer.data(), 5000, received, buffer.size()));
    ASSERT_EQ(received, 4095u);
    Bytes got(buffer.begin(), buffer.begin() + 4095);
    // The remaining 905 bytes are read in as many calls as they take, each asking only for what is
    // still missing.
    for (const std::int64_t end = MonotonicMicros() + kPatienceMicros;
         got.size() < sent.size() && MonotonicMicros() < end;) {
        ASSERT_TRUE(port_.Read(buffer.data(), sent.size() - got.size(), received, buffer.size()));
        got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<long>(received));
    }
    EXPECT_EQ(got, sent);
}

TEST_F(PtyPort, WriteReachesTheDeviceAndTxEmptyComesOnce) {
    OpenPort();
    const Bytes frame = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD};
    // Write returns true once the whole frame is handed over; the device must then read the same
    // eight bytes.
    ASSERT_TRUE(port_.Write(frame.data(), frame.size()));
    EXPECT_EQ(ReadMaster(frame.size()), frame);
    EXPECT_NE(WaitFor(kEvTxEmpty) & kEvTxEmpty, 0);
    std::uint32_t status = 0;
    std::uint16_t mask = 0;
    int error = 0;
    // A second wait after TxEmpty times out with status 3, so the event is raised once per write
    // and not again while the line stays empty.
    EXPECT_FALSE(port_.WaitEvent(status, mask, error));
    EXPECT_EQ(status, 3u);
}

// A frame counted as sent must survive the close: a flush drops what a pty's far end has not
// taken in yet, which a close at once after the write meets within a few thousand tries.
TEST_F(PtyPort, CloseLetsTheFrameJustWrittenOut) {
    const Bytes frame = {0x01, 0x10, 0x28, 0x50, 0x00, 0x01, 0x02, 0x00, 0x07, 0x4F, 0x2B};
    // Repeated many times because a lost frame shows only in some attempts; each attempt reopens
    // the port and the device must receive the whole frame.
    for (int attempt = 0; attempt < 20000; ++attempt) {
        OpenPort();
        ASSERT_TRUE(port_.Write(frame.data(), frame.size()));
        port_.Close();
        ASSERT_EQ(ReadMaster(frame.size()), frame) << "attempt " << attempt;
    }
}

TEST_F(PtyPort, WriteWaitsForRoomButNotWithoutEnd) {
    OpenPort(Settings(256000));
    Bytes data(300'000);  // far more than the pty holds
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i % 251);
    Bytes got;
    // The device thread drains the master concurrently, so Write must keep waiting for room as the
    // pty fills and empties; the i % 251 pattern makes shifted data unlikely to match by chance.
    std::thread device([&] { got = ReadMaster(data.size()); });
    EXPECT_TRUE(port_.Write(data.data(), data.size()));
    device.join();
    EXPECT_EQ(got, data);

    // With nobody reading the master, the pty fills and Write gives up after its wait, returning
    // false instead of blocking.
    EXPECT_FALSE(port_.Write(data.data(), 30'000));  // nobody reads any more
    // The refused frame's queued rest is dropped, so the next frame goes out at once; only
    // what the far end had already taken in (its 4 KiB line buffer) comes before it.
    const Bytes frame{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD};
    ASSERT_TRUE(port_.Write(frame.data(), frame.size()));
    const Bytes after = ReadMaster(40'000);
    ASSERT_GE(after.size(), frame.size());
    // At most the far end's buffered 4 KiB of the refused data plus the new frame, which must be
    // the last bytes read.
    EXPECT_LE(after.size(), 4096 + frame.size());
    EXPECT_TRUE(std::equal(frame.rbegin(), frame.rend(), after.rbegin()));
}

TEST_F(PtyPort, HangUpFailsEveryCallAtTheWorkerPace) {
    OpenPort();
    // Closing the master hangs up the slave end; master_ is set to -1 so TearDown does not close
    // it again.
    close(master_);
    master_ = -1;
    constexpr int kCalls = 20;
    const std::int64_t start = MonotonicMicros();
    for (int call = 0; call < kCalls; ++call) {
        std::uint32_t status = 0;
        std::uint16_t mask = 0;
        int error = 0;
        EXPECT_FALSE(port_.WaitEvent(status, mask, error));
        EXPECT_NE(error, 0);
        EXPECT_NE(status, 1u);
    }
    // Twenty failing calls must take at least 500 microseconds each on average, so a hung-up line
    // does not turn the caller's loop into a busy spin.
    EXPECT_GE(MonotonicMicros() - start, kCalls * 500);
    // Writing to the hung-up line fails as well.
    EXPECT_FALSE(port_.Write(Bytes(4).data(), 4));
}

}  // namespace
}  // namespace veltrona
