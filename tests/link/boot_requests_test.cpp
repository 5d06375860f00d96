/*
 * Exercises the bootloader request layer on an inverter model. It covers how SetFirmware sizes the
 * image and its program requests, the order in which pending boot operations are served, the
 * information reads and their chunk limit, the one-time repeat of a marked program request, and
 * the refusal of every call on a model without a boot record. ProgramRequests queues a flash
 * program, selects it, walks its requests, and collects each (start, count) pair.
 */
#include "link/boot_requests.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "devices/inverter/inverter_blocks.h"
#include "link/block_engine.h"

namespace veltrona {
namespace {

using Request = std::pair<std::uint32_t, std::uint16_t>;

std::unique_ptr<DeviceModel> Inverter() {
    auto model = BuildDeviceModel(kInverterLayout, 1, true);
    EXPECT_NE(model, nullptr);
    return model;
}

std::vector<Request> ProgramRequests(DeviceModel& m) {
    std::vector<Request> sent;
    // Sets the pending program bit; FirstBootOperation then takes it as the current operation and
    // points the transaction at it.
    EXPECT_TRUE(RequestFlashProgram(m));
    EXPECT_TRUE(FirstBootOperation(m));
    EXPECT_EQ(m.transaction.operation, kOpFlashProgram);
    for (bool more = BootOperationRequest(m); more; more = NextBootRequest(m)) {
        sent.emplace_back(m.transaction.start, m.transaction.count);
    }
    // After the last request the transaction is zeroed, which ends the walk.
    EXPECT_EQ(m.transaction.start, 0u);
    EXPECT_EQ(m.transaction.count, 0);
    return sent;
}

TEST(BootRequests, ProgramRequestsCoverTheImage) {
    auto m = Inverter();
    ASSERT_TRUE(SetFirmware(*m, 0x8000, 96, 32));
    // 96 words in 32-word chunks make 3 requests.
    EXPECT_EQ(m->boot->program_requests, 3);
    EXPECT_EQ(m->boot->image.size(), 96u);
    EXPECT_EQ(ProgramRequests(*m),
              (std::vector<Request>{{0x8000, 32}, {0x8000 + 32, 32}, {0x8000 + 64, 32}}));

    ASSERT_TRUE(SetFirmware(*m, 0x8000, 20, 32));
    // An image shorter than one chunk goes out as a single short request.
    EXPECT_EQ(ProgramRequests(*m), (std::vector<Request>{{0x8000, 20}}));
    ASSERT_TRUE(SetFirmware(*m, 0, 100, 32));
    // 100 = 3 * 32 + 4, so the last request is 4 words at 96.
    EXPECT_EQ(ProgramRequests(*m).back(), Request(96, 4));
    ASSERT_TRUE(SetFirmware(*m, 0, 0, 32));
    // An empty image is accepted and produces no requests.
    EXPECT_TRUE(ProgramRequests(*m).empty());
}

TEST(BootRequests, SetFirmwareRefusalsKeepTheOldImage) {
    auto m = Inverter();
    ASSERT_TRUE(SetFirmware(*m, 0x4000, 50, 10));
    m->boot->image[49] = 0xBEEF;
    for (auto [length, chunk] : std::vector<std::pair<std::uint32_t, std::uint16_t>>{
             {50, 0}, {50, 124}, {65536, 1}, {0xFFFFFFFF, 123}}) {
        EXPECT_FALSE(SetFirmware(*m, 0, length, chunk)) << length << " " << chunk;
        // Every refusal leaves the base, length, chunk, request count and image contents exactly
        // as they were set above.
        EXPECT_EQ(m->boot->program_base, 0x4000u);
        EXPECT_EQ(m->boot->program_length, 50u);
        EXPECT_EQ(m->boot->program_chunk, 10);
        EXPECT_EQ(m->boot->program_requests, 5);
        ASSERT_EQ(m->boot->image.size(), 50u);
        EXPECT_EQ(m->boot->image[49], 0xBEEF);
    }
    // 65535 one-word requests are accepted, while 65536 were refused above.
    EXPECT_TRUE(SetFirmware(*m, 0, 65535, 1));
    EXPECT_EQ(m->boot->program_requests, 65535);
    EXPECT_TRUE(SetFirmware(*m, 0, 246, kMaxWriteChunk));
    // 246 words in the largest allowed chunk take two requests.
    EXPECT_EQ(m->boot->program_requests, 2);
}

TEST(BootRequests, OperationsAreServedLowestBitFirst) {
    auto m = Inverter();
    SetAutoProgramming(*m);
    RequestDeviceClose(*m);
    RequestFlashErase(*m);
    RequestFlashProgram(*m);
    RequestInfo1(*m);
    m->boot->loader_result = 7;
    RequestDeviceOpen(*m);
    // RequestDeviceOpen clears the previous loader result.
    EXPECT_EQ(m->boot->loader_result, 0);
    EXPECT_TRUE(IsAutoProgramming(*m));

    // The requests were queued in reverse order, yet they are served lowest bit first; each
    // FirstBootOperation call takes the next pending operation and sets its transaction code.
    const std::vector<std::pair<std::uint16_t, std::uint8_t>> expected = {
        {kBootDeviceOpen, kOpDeviceOpen},
        {kBootInfo1, kOpBootRead},
        {kBootFlashErase, kOpFlashErase},
        {kBootFlashProgram, kOpFlashProgram},
        {kBootDeviceClose, kOpDeviceClose}};
    for (auto [operation, code] : expected) {
        ASSERT_TRUE(FirstBootOperation(*m));
        EXPECT_EQ(m->boot->current_operation, operation);
        EXPECT_EQ(m->transaction.operation, code);
        EXPECT_EQ(m->current_block, kBootBlock);
    }
    m->transaction.start = 5;
    m->transaction.count = 5;
    // With nothing pending, the call fails, rewinds current_block to 0 and zeroes the transaction,
    // but leaves the auto-programming flag set.
    EXPECT_FALSE(FirstBootOperation(*m));
    EXPECT_EQ(m->current_block, 0);
    EXPECT_EQ(m->transaction.start, 0u);
    EXPECT_EQ(m->transaction.count, 0);
    EXPECT_TRUE(IsAutoProgramming(*m));

    RequestFlashErase(*m);
    // Cancelling clears both the pending operations and the auto-programming flag.
    EXPECT_TRUE(CancelBootOperations(*m));
    EXPECT_FALSE(IsAutoProgramming(*m));
    EXPECT_FALSE(FirstBootOperation(*m));
}

TEST(BootRequests, InformationReads) {
    auto m = Inverter();
    BootRecord& r = *m->boot;
    RequestInfo1(*m);
    ASSERT_TRUE(FirstBootOperation(*m));
    ASSERT_TRUE(BootOperationRequest(*m));
    // Information 1 is a single 11-register read at 0 into buffer 0.
    EXPECT_EQ(Request(m->transaction.start, m->transaction.count), Request(0, 11));
    EXPECT_EQ(r.buffer_selector, 0);
    EXPECT_FALSE(NextBootRequest(*m));

    r.pending_operations = 1u << kBootInfo2;
    ASSERT_TRUE(FirstBootOperation(*m));
    ASSERT_TRUE(BootOperationRequest(*m));
    // Information 2 reads 18 registers at 0x1098 into buffer 1.
    EXPECT_EQ(Request(m->transaction.start, m->transaction.count), Request(0x1098, 18));
    EXPECT_EQ(r.buffer_selector, 1);

    // Every read is limited to 125 registers, the default information chunk (126) too.
    r.info2_count = 300;
    EXPECT_TRUE(BootOperationRequest(*m));
    EXPECT_EQ(m->transaction.count, kMaxReadChunk);
    r.info_chunk = 40;
    EXPECT_TRUE(BootOperationRequest(*m));
    EXPECT_EQ(m->transaction.count, 40);
    r.info2_requests = 0;
    // With no information requests left, the request fails and the count is zeroed.
    EXPECT_FALSE(BootOperationRequest(*m));
    EXPECT_EQ(m->transaction.count, 0);
}

TEST(BootRequests, RepeatGoesBackToTheMarkedProgramRequestOnce) {
    auto m = Inverter();
    // 70 words in 32-word chunks make requests at 0x8000, 0x8020 and 0x8040, the last one 6 words
    // long.
    ASSERT_TRUE(SetFirmware(*m, 0x8000, 70, 32));
    RequestFlashProgram(*m);
    ASSERT_TRUE(FirstBootOperation(*m));
    ASSERT_TRUE(BootOperationRequest(*m));
    // Nothing is marked yet, so there is nothing to repeat.
    EXPECT_FALSE(RepeatBootRequest(*m));
    for (int step = 0; step < 2; ++step)
        ASSERT_TRUE(NextBootRequest(*m));
    // The zeroed transaction and a non-zero loader result stand for a finished request with a
    // reply.
    m->transaction.start = 0;
    m->transaction.count = 0;
    m->boot->loader_result = 1;
    EXPECT_TRUE(RequestRepeat(*m));
    EXPECT_FALSE(FirstBootOperation(*m)) << "the mark is no operation";
    RequestRepeat(*m);
    ASSERT_TRUE(RepeatBootRequest(*m));
    // The repeat rebuilds the third request and clears the loader result; a second call finds no
    // mark, so the repeat happens only once.
    EXPECT_EQ(Request(m->transaction.start, m->transaction.count), Request(0x8000 + 64, 6));
    EXPECT_EQ(m->boot->loader_result, 0);
    EXPECT_FALSE(RepeatBootRequest(*m));

    // Only a program request that is still part of the image goes again.
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> refused = {{kBootDeviceOpen, 0},
                                                                          {kBootFlashProgram, 3}};
    for (auto [operation, request] : refused) {
        m->boot->current_operation = operation;
        m->boot->current_request = request;
        RequestRepeat(*m);
        EXPECT_FALSE(RepeatBootRequest(*m)) << operation << " " << request;
    }
    RequestRepeat(*m);
    CancelBootOperations(*m);
    // Cancel also drops a mark that is still pending.
    EXPECT_EQ(m->boot->pending_operations, 0);
}

TEST(BootRequests, ModelWithoutRecord) {
    auto m = Inverter();
    m->boot.reset();
    // Every call reports failure on a model whose boot record is gone.
    EXPECT_FALSE(SetFirmware(*m, 0, 10, 10));
    EXPECT_FALSE(RequestDeviceOpen(*m));
    EXPECT_FALSE(SetRetries(*m, 16));
    EXPECT_FALSE(SetAutoProgramming(*m));
    EXPECT_FALSE(IsAutoProgramming(*m));
    EXPECT_FALSE(CancelBootOperations(*m));
    EXPECT_FALSE(FirstBootOperation(*m));
    EXPECT_FALSE(BootOperationRequest(*m));
    EXPECT_FALSE(NextBootRequest(*m));
    EXPECT_FALSE(RequestRepeat(*m));
    EXPECT_FALSE(RepeatBootRequest(*m));
}

}  // namespace
}  // namespace veltrona
