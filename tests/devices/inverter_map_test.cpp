// Inverter register map: descriptors against the block table, row captions, lookups at the
// block edges, settings keys, value formats and the reads of one turn.

#include "devices/inverter/inverter_map.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devices/bus_devices.h"
#include "link/block_engine.h"
#include "link/value_format.h"

namespace veltrona {
namespace {

// Each descriptor of a block must carry the address base plus its position and that position as
// its index, and the address lookup must return a pointer to the very same entry of the block's
// table, so both lookups point into one storage.
TEST(InverterDescriptors, OneDescriptorPerRegisterOfEveryBlock) {
    std::size_t total = 0;
    for (std::size_t block = 0; block < kInverterBlockCount; ++block) {
        const BlockLayout& entry = kInverterBlocks[block];
        const auto table = InverterDescriptors(block);
        ASSERT_EQ(table.size(), entry.count) << "block " << block;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const auto address = static_cast<std::uint16_t>(entry.base + i);
            EXPECT_EQ(table[i].address, address);
            EXPECT_EQ(table[i].index, i);
            EXPECT_EQ(InverterDescriptorAt(address), &table[i]);
        }
        total += table.size();
    }
    // The block counts sum to 13 + 26 + 55 + 55 + 55 + 3 + 18 + 32 = 257, the same counts the read
    // requests of one turn cover below.
    EXPECT_EQ(total, 257u);
    // Just past each end: block index kInverterBlockCount gives an empty table, index 13 of block
    // 0 is one past its 13 registers, and row 32 of block 7 is one past its 32 registers.
    EXPECT_TRUE(InverterDescriptors(kInverterBlockCount).empty());
    EXPECT_EQ(InverterDescriptor(0, 13), nullptr);
    EXPECT_TRUE(InverterRowLabel(7, 32).empty());
}

// Addresses sit on or just beside a block edge: 0x0719 is index 25, the last of block 1's 26
// registers, and the next address, 0x071A, already starts block 6, just as 0x3637 starts block 7
// right after block 2's index 54.
TEST(InverterDescriptors, LocateAtTheBlockEdges) {
    struct Case {
        std::uint16_t address;
        int block;  // -1: no inverter register
        int index;
    };
    const Case cases[] = {
        {0x0000, 0, 0},  {0x000C, 0, 12}, {0x000D, -1, 0}, {0x06FF, -1, 0}, {0x0700, 1, 0},
        {0x0719, 1, 25}, {0x071A, 6, 0},  {0x072B, 6, 17}, {0x072C, -1, 0}, {0x1FFF, -1, 0},
        {0x2002, 5, 2},  {0x2003, -1, 0}, {0x3636, 2, 54}, {0x3637, 7, 0},  {0x3656, 7, 31},
        {0x3657, -1, 0}, {0x3736, 3, 54}, {0x3737, -1, 0}, {0x3800, 4, 0},  {0xFFFF, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const auto where = InverterLocate(c.address);
        // For an address outside every block, all three lookups must agree that there is no
        // register.
        if (c.block < 0) {
            EXPECT_FALSE(where.has_value());
            EXPECT_EQ(InverterDescriptorAt(c.address), nullptr);
            EXPECT_TRUE(InverterRegisterName(c.address).empty());
            continue;
        }
        ASSERT_TRUE(where.has_value());
        EXPECT_EQ(where->block, c.block);
        EXPECT_EQ(where->index, c.index);
    }
}

// Spot rows of every block: codes, decimals and the register table's caption.
TEST(InverterDescriptors, SpotRowsOfEveryBlock) {
    // Storage and display are compared as the codes the descriptor holds; the label is the full
    // row caption, address prefix included.
    struct Row {
        std::uint16_t address;
        std::uint16_t storage, display, decimals;
        std::string_view label;
    };
    // Rows of blocks 6 and 7 carry a shorter address prefix than the others, and 0x0003 has an
    // empty name after its prefix.
    const Row rows[] = {
        {0x0003, 3, 0, 0, "0x0003 "},
        {0x0004, 9, 3, 0, "0x0004 Версия компиляции ПО"},
        {0x0701, 6, 2, 2, "0x0701 Входной ток"},
        {0x0704, 4, 1, 2, "0x0704 Напряжение инвертора"},
        {0x3600, 4, 1, 0, "0x3600 Настройки ИБП"},
        {0x3624, 6, 2, 0, "0x3624 Температурная компенсация"},
        {0x371C, 4, 1, 2, "0x371C Напряжение абсорбции"},
        {0x382D, 6, 2, 0, "0x382D Порог аварии заряда по низкой температуре АБ"},
        {0x2002, 4, 1, 0, "0x2002 Формат обмена"},
        {0x071A, 4, 1, 0, "0x07 Charge_State_Alert"},
        {0x0727, 4, 2, 0, "0x07 Charge_Manage_Status"},
        {0x072A, 6, 2, 1, "0x07 Transformer_Temperature"},
        {0x3637, 4, 1, 2, "0x Input_AC_Abs_OV_Threshold"},
        {0x364E, 6, 2, 3, "0x Transition_to_Charge_Current"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const RegisterDescriptor* d = InverterDescriptorAt(row.address);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->storage, row.storage);
        EXPECT_EQ(d->display, row.display);
        EXPECT_EQ(d->decimals, row.decimals);
        const auto where = InverterLocate(row.address);
        EXPECT_EQ(InverterRowLabel(where->block, where->index), row.label);
        // The register name is the caption after its first space, so 0x0003 yields an empty name.
        EXPECT_EQ(InverterRegisterName(row.address), row.label.substr(row.label.find(' ') + 1));
    }
}

// Keys must be indexed 0, 1, 2 … in order and no two may share a key text; key 0x36 (54) is the
// one the settings file test writes.
TEST(InverterSettingsKeys, OneKeyPerSettingsRegisterWithItsFileComment) {
    const auto keys = InverterSettingsKeys();
    std::set<std::string_view> distinct;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].index, i);
        distinct.insert(keys[i].key);
    }
    EXPECT_EQ(distinct.size(), keys.size());
    EXPECT_EQ(keys[0x1B].key, "Floating_Voltage");
    EXPECT_EQ(keys[0x1B].comment, "Буферное напряжение, 0,01В");
    EXPECT_EQ(keys[0x36].key, "Buzzer_Mode");
}

// Raw words go through FormatRegister with '.' as the decimal separator, so signed codes and
// decimals both show in the text.
TEST(InverterValues, FormattedByTheirDescriptors) {
    struct Case {
        std::uint16_t address;
        std::vector<std::uint16_t> words;  // the register, a pair's lower half first
        std::string text;
    };
    // 0x259E9D80 = 9630 × 65536 + 40320 = 631152000; 0xFF9C is −100, shown with 2 decimals as
    // −1.00; 0xFFFE is −2, shown with 3 decimals as −0.002.
    const Case cases[] = {
        {0x0009, {0x9D80, 0x259E}, "631152000"},
        {0x0008, {0x9D80}, ""},
        {0x0701, {0xFF9C}, "-1.00"},
        {0x0727, {0x8001}, "-32767"},
        {0x3652, {9500}, "95.00"},
        {0x364E, {0xFFFE}, "-0.002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const RegisterDescriptor* d = InverterDescriptorAt(c.address);
        ASSERT_NE(d, nullptr);
        // The words are placed at the end of a zeroed vector sized index + 1, so a pair's lower
        // half lands at index − 1 and its upper half at the descriptor's own index.
        std::vector<std::uint16_t> values(d->index + 1, 0);
        std::copy(c.words.begin(), c.words.end(), values.end() - c.words.size());
        EXPECT_EQ(FormatRegister(*d, values, d->index, '.'), c.text);
    }
}

// Creating the inverter yields a list of two models, with the inverter at kInverterIndex sharing
// its layout storage with the device description.
TEST(InverterModel, BuiltAtIndexOneAndReadInEightRequestsPerTurn) {
    DeviceList list;
    ASSERT_TRUE(CreateInverterModel(list, 3));
    ASSERT_EQ(list.models.size(), 2u);
    DeviceModel& model = *list.At(kInverterIndex);
    EXPECT_EQ(model.layout.data(), DeviceDescriptions()[kInverterIndex].layout->blocks.data());
    EXPECT_EQ(model.address, 3);
    EXPECT_FALSE(IsEnabled(model));
    ASSERT_NE(model.boot, nullptr);

    using Request = std::pair<std::uint32_t, std::uint16_t>;
    std::vector<Request> sent;
    // Next request within the block, else the next block's first request; the loop ends when both
    // run out.
    for (bool more = FirstReadBlock(model) && FirstReadRequest(model); more;
         more = NextReadRequest(model) || (NextReadBlock(model) && FirstReadRequest(model))) {
        sent.emplace_back(model.transaction.start, model.transaction.count);
    }
    // Each block goes out as one request covering the whole block, in block order, so blocks 6 and
    // 7 come last even though their addresses lie inside the others' ranges.
    EXPECT_EQ(sent, (std::vector<Request>{{0x0000, 13},
                                          {0x0700, 26},
                                          {0x3600, 55},
                                          {0x3700, 55},
                                          {0x3800, 55},
                                          {0x2000, 3},
                                          {0x071A, 18},
                                          {0x3637, 32}}));
    // Destroying empties the inverter's slot in the list.
    DestroyInverterModel(list);
    EXPECT_EQ(list.At(kInverterIndex), nullptr);
}

}  // namespace
}  // namespace veltrona
