#pragma once

// An inverter model with its view, fed frames as the worker would: read replies, and the
// write requests of a queued write sent and answered one by one.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "devices/bus_devices.h"
#include "devices/inverter/inverter_view.h"
#include "link/block_engine.h"
#include "link/frames.h"
#include "link/link_inbox.h"
#include "link/transaction_report.h"

namespace veltrona {

constexpr std::uint8_t kAddress = 3;

using Bytes = std::vector<std::uint8_t>;

class InverterModelFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(CreateInverterModel(list, kAddress));
        model = list.At(kInverterIndex);
        SetEnabled(*model, true);
    }

    RegisterBlock& Block(std::size_t index) { return model->blocks[index]; }

    // Appends the CRC and hands the frame to the parser as the reply to the request out.
    bool Reply(Bytes frame) {
        const std::uint16_t crc = Crc16(frame.data(), frame.size());
        frame.push_back(static_cast<std::uint8_t>(crc));
        frame.push_back(static_cast<std::uint8_t>(crc >> 8));
        FrameSlot slot;
        std::copy(frame.begin(), frame.end(), slot.data);
        slot.length = static_cast<std::uint16_t>(frame.size());
        return ParseReply(*model, slot);
    }

    // A read of the given registers from start, answered with the words.
    void Answer(std::uint16_t block, std::uint16_t start, const std::vector<std::uint16_t>& words) {
        model->current_block = block;
        model->transaction.operation = kOpRead;
        model->transaction.start = start;
        model->transaction.count = static_cast<std::uint16_t>(words.size());
        FrameSlot request;
        BuildRequest(*model, request);
        Bytes reply{kAddress, 0x03, static_cast<std::uint8_t>(words.size() * 2)};
        for (const std::uint16_t w : words) {
            reply.push_back(static_cast<std::uint8_t>(w >> 8));
            reply.push_back(static_cast<std::uint8_t>(w));
        }
        ASSERT_TRUE(Reply(reply));
    }

    // Answers a one-register read of address with value and takes it into the view.
    void Receive(std::uint16_t address, std::uint16_t value) {
        const auto where = InverterLocate(address);
        ASSERT_TRUE(where.has_value());
        Answer(where->block, address, {value});
        TakeReceivedValues(ReadReport(), view);
    }

    // Every pending write request as sent, each answered by the device: the one starting at
    // refused with an exception, the others normally.
    std::vector<Bytes> SendWrites(std::uint32_t refused = 0xFFFFFFFF) {
        std::vector<Bytes> frames;
        bool more = FirstWriteBlock(*model) && FirstWriteRequest(*model);
        while (more) {
            FrameSlot request;
            BuildRequest(*model, request);
            frames.emplace_back(request.data, request.data + request.length);
            TakeWrittenValues(SentReportOf(kInverterIndex, *model), view);
            EXPECT_TRUE(model->transaction.start == refused
                            ? Reply({kAddress, 0x90, 2})
                            : Reply(Bytes(request.data, request.data + 6)));
            const TransactionReport report = WriteReport();
            TakeWriteResult(report, view);
            FollowWriteReport(view.writes, report);
            more =
                NextWriteRequest(*model) || (NextWriteBlock(*model) && FirstWriteRequest(*model));
        }
        return frames;
    }

    // The report of the read transaction as it stands.
    TransactionReport ReadReport(TransactionOutcome outcome = TransactionOutcome::kReply) {
        model->phase = kPhaseRead;
        return ReportOf(kInverterIndex, *model, outcome, true);
    }

    // The report of the write transaction as it stands.
    TransactionReport WriteReport() {
        model->phase = kPhaseWrite;
        return ReportOf(kInverterIndex, *model, TransactionOutcome::kReply, true);
    }

    DeviceList list;
    LinkInbox inbox{list};
    DeviceModel* model = nullptr;
    InverterView view;
};

}  // namespace veltrona
