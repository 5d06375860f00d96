// The network lines against a plain loopback socket playing the converter.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "link/frames.h"
#include "link/mbap.h"
#include "link/network_endpoint.h"
#include "link/tcp_line.h"
#include "ui/link_texts.h"

namespace veltrona {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(NetworkEndpoint, ParsesOnlyWholeEndpoints) {
    struct Case {
        const char* path;
        bool valid;
        NetworkFraming framing;
        const char* host;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"tcp://10.0.0.7:4001", true, NetworkFraming::kRtuOverTcp, "10.0.0.7", 4001},
        {"modbus-tcp://gw.site:502/", true, NetworkFraming::kModbusTcp, "gw.site", 502},
        {"tcp://[::1]:502", true, NetworkFraming::kRtuOverTcp, "::1", 502},
        {"tcp://::1:502", false, {}, "", 0},
        {"tcp://host", false, {}, "", 0},
        {"tcp://:502", false, {}, "", 0},
        {"tcp://host:0", false, {}, "", 0},
        {"tcp://host:65536", false, {}, "", 0},
        {"tcp://host:50x", false, {}, "", 0},
        {"/dev/ttyUSB0", false, {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto endpoint = ParseNetworkEndpoint(c.path);
        // ASSERT, so an empty result is never dereferenced below.
        ASSERT_EQ(static_cast<bool>(endpoint), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(endpoint->framing, c.framing);
        EXPECT_EQ(endpoint->host, c.host);
        EXPECT_EQ(endpoint->port, c.port);
        // NetworkPath must rebuild a path that parses back to the same host; for "::1" that means
        // putting the brackets back.
        EXPECT_EQ(ParseNetworkEndpoint(NetworkPath(*endpoint))->host, c.host);
    }
}

// Frames end by their length field however the stream is cut.
TEST(Mbap, FramesEndByLengthAndGetTheirCrc) {
    // The MBAP form drops the RTU CRC and puts six header bytes in front: transaction 0x1234,
    // protocol id 0 and a length of 6, which counts the unit byte and the five bytes after it.
    const Bytes request{3, 0x03, 0x06, 0x00, 0x00, 0x02, 0xC4, 0x1B};
    const Bytes mbap = MbapFromRtu(request.data(), request.size(), 0x1234);
    EXPECT_EQ(mbap, (Bytes{0x12, 0x34, 0, 0, 0, 6, 3, 0x03, 0x06, 0x00, 0x00, 0x02}));

    // Two frames back to back, with lengths 5 and 3, fed one byte at a time. Each must end exactly
    // where its length field says, and Next is drained after every byte.
    const Bytes two{0, 1, 0, 0, 0, 5, 3, 0x03, 2, 0xAB, 0xCD, 0, 2, 0, 0, 0, 3, 3, 0x83, 2};
    MbapReader reader;
    std::vector<MbapFrame> frames;
    for (const std::uint8_t byte : two) {
        reader.Feed(&byte, 1);
        while (auto frame = reader.Next())
            frames.push_back(*frame);
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].transaction, 1);
    EXPECT_EQ(frames[1].transaction, 2);
    // The reader appends a CRC to the RTU body it hands out, so the body plus its last two bytes
    // passes the check.
    EXPECT_TRUE(CheckCrc(frames[0].rtu.data(), frames[0].rtu.size()));
    EXPECT_EQ(Bytes(frames[1].rtu.begin(), frames[1].rtu.end() - 2), (Bytes{3, 0x83, 2}));

    // A nonzero protocol id yields no frame and leaves the reader broken.
    const Bytes foreign{0, 1, 0, 7, 0, 5, 3, 0x03, 2, 0, 0};  // protocol id 7
    reader.Feed(foreign.data(), foreign.size());
    EXPECT_FALSE(reader.Next());
    EXPECT_TRUE(reader.broken());
}

// A listening loopback socket and the one connection it accepts.
struct Converter {
    // The address is zeroed, so port 0 is bound and the system picks a free loopback port, which
    // getsockname reads back.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int peer = -1;
    std::uint16_t port = 0;
    Converter() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(listener, reinterpret_cast<sockaddr*>(&address), size);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~Converter() {
        if (peer >= 0) close(peer);
        close(listener);
    }
    // With a backlog of 1 the kernel completes the client's connect before accept runs. That lets
    // one thread call Open first and Accept after it.
    void Accept() { peer = accept(listener, nullptr, nullptr); }
    void Send(const Bytes& bytes) {
        // An ASSERT failure here returns only from Send; the calling test goes on.
        ASSERT_EQ(send(peer, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
};

// Polls for up to 2000 waits and reads whatever is queued after each receive event. A failed wait,
// or a wait with no kEvRxChar, is skipped. It stops once want bytes have arrived, and may return
// fewer.
Bytes ReadWhatArrives(TcpLine& line, std::size_t want) {
    Bytes got;
    for (int pass = 0; pass < 2000 && got.size() < want; ++pass) {
        std::uint32_t status = 0;
        std::uint16_t mask = 0;
        int error = 0;
        if (!line.WaitEvent(status, mask, error, 20000) || (mask & kEvRxChar) == 0) continue;
        std::uint8_t buffer[512];
        std::size_t received = 0;
        line.Read(buffer, line.BytesQueued(), received, sizeof buffer);
        got.insert(got.end(), buffer, buffer + received);
    }
    return got;
}

// Modbus TCP: only the reply to the request out reaches the worker, as the RTU frame it
// expects; a peer that closes is a lost line.
TEST(TcpLine, ModbusTcpTakesTheOutstandingReplyAndLosesTheLineWithThePeer) {
    Converter converter;
    TcpLine line;
    PortSettings settings;
    ASSERT_FALSE(
        line.Open(settings, "modbus-tcp://127.0.0.1:" + std::to_string(converter.port)).failed());
    converter.Accept();
    const Bytes request{3, 0x03, 0x06, 0x00, 0x00, 0x01, 0x85, 0xD9};
    ASSERT_TRUE(line.Write(request.data(), request.size()));
    // MSG_WAITALL keeps recv waiting until the whole 12-byte MBAP request is in. Its first two
    // bytes are the transaction id the line chose, which the replies below reuse.
    Bytes sent(12);
    ASSERT_EQ(recv(converter.peer, sent.data(), sent.size(), MSG_WAITALL), 12);
    const std::uint8_t id_high = sent[0], id_low = sent[1];
    // A stale reply first, then the outstanding one a byte at a time.
    converter.Send(
        {id_high, static_cast<std::uint8_t>(id_low - 1), 0, 0, 0, 5, 3, 3, 2, 0xBA, 0xBA});
    // Sent a byte at a time, 5 ms apart, so the line must build one frame out of many reads.
    for (const std::uint8_t byte : Bytes{id_high, id_low, 0, 0, 0, 5, 3, 3, 2, 0x12, 0x34}) {
        converter.Send({byte});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // 7 bytes: the five RTU bytes of the reply plus the CRC the line appends.
    const Bytes got = ReadWhatArrives(line, 7);
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 5), (Bytes{3, 3, 2, 0x12, 0x34}));
    EXPECT_TRUE(CheckCrc(got.data(), got.size()));
    EXPECT_EQ(line.TakeDroppedFrames(), 1u) << "the stale reply is counted";
    // TakeDroppedFrames resets the count, so a second call right after gives 0.
    EXPECT_EQ(line.TakeDroppedFrames(), 0u);

    close(converter.peer);
    // Set to -1 so the destructor does not close the socket a second time.
    converter.peer = -1;
    std::uint32_t status = 0;
    std::uint16_t mask = 0;
    int code = 0;
    EXPECT_FALSE(line.WaitEvent(status, mask, code, 100000));
    EXPECT_EQ(code, EIO);
}

// The inner scope's destructor closes the listener, so a connect to its port is refused. Open must
// then return a failed LinkFault that has a message text.
TEST(TcpLine, RefusedConnectionFailsTheOpenWithinTimeWait) {
    int port = 0;
    {
        Converter gone;  // a port nobody listens on once it closes
        port = gone.port;
    }
    TcpLine line;
    PortSettings settings;
    const LinkFault fault = line.Open(settings, "tcp://127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(fault.failed());
    EXPECT_FALSE(LinkFaultText(fault).empty());
}

}  // namespace
}  // namespace veltrona
