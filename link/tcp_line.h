#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "link/mbap.h"
#include "link/network_endpoint.h"
#include "link/serial_line.h"

namespace veltrona {

// The bus through a network converter: one TCP connection that carries the RTU frames as
// they are, or as Modbus TCP frames turned back into the RTU frames the parser expects. The
// network splits and joins segments, so pauses mark no frame boundary here. A peer that
// closes or resets the connection reads as a lost line, as an unplugged adapter does.
class TcpLine final : public SerialLine {
  public:
    TcpLine() = default;
    TcpLine(const TcpLine&) = delete;
    TcpLine& operator=(const TcpLine&) = delete;
    ~TcpLine() override;

    // The path is a network endpoint; connecting takes at most TimeWait.
    LinkFault Open(const PortSettings& settings, const std::string& path) override;
    void Close() override;
    bool WaitEvent(std::uint32_t& status, std::uint16_t& mask, int& error_code,
                   std::int64_t wait_us = kDefaultWaitMicros) override;
    std::size_t BytesQueued() override;
    bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& received,
              std::size_t capacity) override;
    bool Write(const std::uint8_t* data, std::size_t count) override;
    bool SplitsFrames() const override { return true; }
    std::size_t TakeDroppedFrames() override { return std::exchange(dropped_, 0); }

  private:
    // Takes in what the socket holds; false with error_code set when the connection is gone.
    bool Receive(int& error_code);

    int fd_ = -1;
    NetworkFraming framing_ = NetworkFraming::kRtuOverTcp;
    std::int64_t write_limit_micros_ = 0;
    // Bytes for the worker: as received, or the RTU frames made of Modbus TCP replies.
    std::vector<std::uint8_t> ready_;
    MbapReader mbap_;
    std::uint16_t transaction_ = 0;
    bool awaiting_ = false;
    // Modbus TCP replies that named no request out.
    std::size_t dropped_ = 0;
    bool tx_empty_ = false;
    int lost_error_ = 0;
};

}  // namespace veltrona
