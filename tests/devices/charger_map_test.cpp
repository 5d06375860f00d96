// Charger register map: descriptors against the block table, row labels, settings keys.

#include "devices/charger/charger_map.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "devices/bms/bms_map.h"
#include "devices/bus_devices.h"
#include "devices/inverter/inverter_map.h"
#include "link/value_format.h"

namespace veltrona {
namespace {

// The cast to unsigned char keeps std::tolower away from negative values of bytes above 127. Bytes
// that are not ASCII letters pass through unchanged.
std::string Lower(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

TEST(ChargerDescriptors, OneDescriptorPerRegisterOfEveryBlock) {
    std::size_t total = 0;
    for (std::size_t block = 0; block < kChargerBlockCount; ++block) {
        const BlockLayout& entry = kChargerBlocks[block];
        // Each block's descriptor table must match the layout entry: one descriptor per register,
        // with address base + i and index i.
        const auto table = ChargerDescriptors(block);
        ASSERT_EQ(table.size(), entry.count) << "block " << block;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const std::uint16_t address = static_cast<std::uint16_t>(entry.base + i);
            EXPECT_EQ(table[i].address, address);
            EXPECT_EQ(table[i].index, i);
            // The address lookup must return the very element of the block table, not an equal
            // copy, which the pointer comparison checks.
            EXPECT_EQ(ChargerDescriptorAt(address), &table[i]);
            // ChargerLocate inverts the address into its block and index. Every address inside a
            // block must resolve.
            const auto where = ChargerLocate(address);
            ASSERT_TRUE(where.has_value());
            EXPECT_EQ(where->block, block);
            EXPECT_EQ(where->index, i);
        }
        total += table.size();
        // Just past the block lies no charger register (the settings block is followed by the
        // control block, which starts right there).
        const std::uint16_t past = static_cast<std::uint16_t>(entry.base + entry.count);
        // The settings block starts at 0x2800 and holds 256 registers, so its end, 0x2900, is a
        // real register. The check is skipped only there.
        if (past != 0x2900) {
            EXPECT_EQ(ChargerDescriptorAt(past), nullptr) << std::hex << past;
        }
    }
    EXPECT_EQ(total, kChargerRegisterCount);
    EXPECT_EQ(total, 403u);
    // A block number past the last one yields an empty table rather than failing.
    EXPECT_TRUE(ChargerDescriptors(kChargerBlockCount).empty());
    // Since each index below a block's count has a descriptor, a null here means 16 is not an
    // index of block 0.
    EXPECT_EQ(ChargerDescriptor(0, 16), nullptr);
    // Block 1 starts at 0x0600, so 0x05FF falls in the gap before it.
    EXPECT_EQ(ChargerDescriptorAt(0x05FF), nullptr);
    EXPECT_EQ(ChargerDescriptorAt(0xFFFF), nullptr);
}

TEST(ChargerDescriptors, CodesFormConsistentPairs) {
    for (std::size_t block = 0; block < kChargerBlockCount; ++block) {
        const auto table = ChargerDescriptors(block);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const RegisterDescriptor& d = table[i];
            SCOPED_TRACE(d.address);
            EXPECT_LE(d.decimals, kMaxDecimals);
            // A code-3 register must be the lower half of a pair, and the very next register must
            // be its 9 or 13 upper half. Upper halves get display 3 or 4; single code-4 registers
            // get display 1. Code-6 registers get display 2, except the one at 0x282D. Any other
            // storage code fails the test.
            switch (d.storage) {
                case 3:
                    EXPECT_EQ(d.display, 0);
                    ASSERT_LT(i + 1, table.size());
                    EXPECT_TRUE(table[i + 1].storage == 9 || table[i + 1].storage == 13);
                    break;
                case 9:
                case 13:
                    ASSERT_GT(i, 0u);
                    EXPECT_EQ(table[i - 1].storage, 3);
                    EXPECT_EQ(d.display, d.storage == 9 ? 3 : 4);
                    break;
                case 4:
                    EXPECT_EQ(d.display, 1);
                    break;
                case 6:
                    // The one signed copy shown unsigned.
                    EXPECT_EQ(d.display, d.address == 0x282D ? 1 : 2);
                    break;
                default:
                    ADD_FAILURE() << "storage code " << d.storage;
            }
        }
    }
    const RegisterDescriptor* reserve = ChargerDescriptorAt(0x282D);
    ASSERT_NE(reserve, nullptr);
    EXPECT_EQ(reserve->storage, 6);
    EXPECT_EQ(reserve->display, 1);
}

// A row's value comes from its read alone: the halves of a pair are always read together.
TEST(RegisterRows, NoPairOfAnyMapSpansTwoReadRequests) {
    DeviceList devices = BuildBusDevices({});
    for (std::size_t device = 0; device < kDeviceKindCount; ++device) {
        const DeviceModel& model = *devices.At(device);
        for (std::size_t b = 0; b < model.blocks.size(); ++b) {
            const RegisterBlock& block = model.blocks[b];
            if ((block.access & kAccessRead) == 0) continue;
            // The loop starts at the first index of every read request after the first, stepping
            // by read_chunk. If an upper half (display 3 or 4) sat there, its lower half would
            // arrive in the request before it.
            for (std::size_t i = block.read_chunk; i < block.count; i += block.read_chunk) {
                const RegisterDescriptor* d = DeviceDescriptions()[device].descriptor(b, i);
                EXPECT_FALSE(d != nullptr && (d->display == 3 || d->display == 4))
                    << "device " << device << " block " << b << " register " << i;
            }
        }
    }
    // The list from BuildBusDevices is released explicitly at the end.
    DestroyDeviceList(devices);
}

TEST(ChargerDescriptors, InterpretedRegistersCarryTheirTypes) {
    struct Expected {
        std::uint16_t address, storage, display, decimals;
    };
    const Expected expected[] = {
        {0x0004, 9, 3, 0}, {0x000A, 4, 1, 0},  {0x000B, 3, 0, 0},  {0x000C, 9, 3, 0},
        {0x0613, 4, 1, 2}, {0x0629, 13, 4, 2}, {0x062F, 13, 4, 3}, {0x0633, 13, 4, 3},
        {0x0634, 6, 2, 1}, {0x0636, 6, 2, 1},  {0x0637, 4, 1, 0},  {0x063F, 9, 3, 3},
        {0x280A, 4, 1, 2}, {0x2814, 6, 2, 1},  {0x2816, 6, 2, 1},  {0x2911, 4, 1, 2},
        {0x2915, 6, 2, 0}, {0x290D, 4, 1, 4},  {0x3001, 9, 3, 0},  {0x3018, 4, 1, 2},
        {0x3019, 4, 1, 0},
    };
    for (const Expected& e : expected) {
        const RegisterDescriptor* d = ChargerDescriptorAt(e.address);
        ASSERT_NE(d, nullptr);
        SCOPED_TRACE(e.address);
        EXPECT_EQ(d->storage, e.storage);
        EXPECT_EQ(d->display, e.display);
        EXPECT_EQ(d->decimals, e.decimals);
    }
    // Every stage descriptor has the same layout: currents and voltages with 2 decimals, the
    // compensation signed.
    for (std::size_t stage = 0; stage < kChargerStageCount; ++stage) {
        const std::uint16_t first =
            static_cast<std::uint16_t>(0x2838 + kChargerStageRegisters * stage);
        for (std::size_t offset = 0; offset < kChargerStageRegisters; ++offset) {
            const RegisterDescriptor* d = ChargerDescriptorAt(first + offset);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->decimals, offset >= 1 && offset <= 4 ? 2 : 0) << stage << "/" << offset;
            EXPECT_EQ(d->storage, offset == 5 ? 6 : 4) << stage << "/" << offset;
        }
    }
}

TEST(ChargerDescriptors, FormatCurrentPairs) {
    const RegisterDescriptor* current = ChargerDescriptorAt(0x0629);
    ASSERT_NE(current, nullptr);
    std::vector<std::uint16_t> live(64);
    // The pair is read with the lower register holding the low word. 0xFFFFFF9C as a signed value
    // is -100, which with two decimals becomes "-1.00". With 0x000004D2, or 1234, and a comma
    // separator it becomes "12,34".
    live[0x28] = 0xFF9C;
    live[0x29] = 0xFFFF;
    EXPECT_EQ(FormatRegister(*current, live, 0x29, '.'), "-1.00");
    live[0x28] = 0x04D2;
    live[0x29] = 0;
    EXPECT_EQ(FormatRegister(*current, live, 0x29, ','), "12,34");
    // The lower half of a pair formats as an empty string.
    EXPECT_EQ(FormatRegister(*ChargerDescriptorAt(0x0628), live, 0x28, ','), "");
}

TEST(ChargerNames, RowLabelsAreAddressAndName) {
    for (std::size_t block = 0; block < kChargerBlockCount; ++block) {
        for (const RegisterDescriptor& d : ChargerDescriptors(block)) {
            char prefix[16];
            // A label is the address as "0x%04X " followed by the name. An unnamed register still
            // keeps the prefix and its trailing space, as 0x0003 does.
            std::snprintf(prefix, sizeof prefix, "0x%04X ", d.address);
            EXPECT_EQ(ChargerRowLabel(block, d.index),
                      prefix + std::string(ChargerRegisterName(d.address)));
            EXPECT_EQ(ChargerRegisterName(block, d.index), ChargerRegisterName(d.address));
        }
    }
    EXPECT_EQ(ChargerRowLabel(0, 3), "0x0003 ");
    EXPECT_EQ(ChargerRowLabel(0, 4), "0x0004 Версия компиляции ПО");
    EXPECT_EQ(ChargerRowLabel(1, 0x0E), "0x060E Команда управления, ответ");
    EXPECT_EQ(ChargerRowLabel(2, 0x38), "0x2838 Описатель стадии 1");
    // The twelfth stage starts 16·11 past 0x2838, at 0x28E8.
    EXPECT_EQ(ChargerRowLabel(2, 0x38 + 16 * 11), "0x28E8 Описатель стадии 12");
    EXPECT_EQ(ChargerRowLabel(2, 0x3A), "0x283A Ток 2, (в паузе), А");
    // Offset 13 of stage 1 carries no name.
    EXPECT_EQ(ChargerRowLabel(2, 0x45), "0x2845 ");
    EXPECT_EQ(ChargerRowLabel(3, 0x10), "0x2910 Описатель текущей стадии");
    EXPECT_EQ(ChargerRowLabel(3, 0x19),
              "0x2919 Длительность условия перехода на другую стадию, сек");
    // The current limits are named by voltage index, which is the register index minus 4: 0x3004
    // is voltage 0, and 0x3018 is voltage 20.
    EXPECT_EQ(ChargerRowLabel(5, 0x18), "0x3018 Максимальное значение тока для напряжения 20");
    EXPECT_EQ(ChargerRowLabel(5, 0x04), "0x3004 Максимальное значение тока для напряжения 0");
    EXPECT_EQ(ChargerRowLabel(4, 2), "0x2002 Формат обмена");
    // A block past the last one gives an empty label, without even the address prefix.
    EXPECT_EQ(ChargerRowLabel(6, 0), "");
    // 0x2807 has a settings key but no row name.
    EXPECT_EQ(ChargerRegisterName(0x2807), "");
    EXPECT_EQ(ChargerRegisterName(0x2A00), "");
    EXPECT_EQ(ChargerRegisterName(0x2814), "Температура АБ макс.");
}

TEST(ChargerNames, UnnamedRegistersAreExactlyTheUnlistedOnes) {
    // Named registers per block: pairs carry their name on the upper register only.
    const std::size_t named[kChargerBlockCount] = {
        3 + 1 + 1 + 4,           // 0x0000..0x0002, 0x0007, 0x000A, four pairs
        1 + 5 + 22 + 9 + 3 + 2,  // state, versions, 0x060C..0x0621, pairs, temperatures, times
        32 - 1 + 12 * 10,        // head without Reserve_13, ten named stage offsets
        9 + 10,                  // control registers and the running stage
        3,
        1 + 2 + 21 + 1,  // voltage-type pair, 0x3002, 0x3003, currents, extras
    };
    for (std::size_t block = 0; block < kChargerBlockCount; ++block) {
        std::size_t count = 0;
        for (const RegisterDescriptor& d : ChargerDescriptors(block))
            if (!ChargerRegisterName(block, d.index).empty()) ++count;
        EXPECT_EQ(count, named[block]) << "block " << block;
    }
}

TEST(ChargerSettingsKeys, OnePerRegisterUniqueIgnoringCase) {
    const auto keys = ChargerSettingsKeys();
    // There is one key per settings register, 0x2800..0x28FF, and each key's index equals its
    // position. Keys are compared lowercased, so two keys differing only in case would collide.
    ASSERT_EQ(keys.size(), 256u);
    std::set<std::string> seen;
    std::size_t stage_keys = 0;
    std::size_t reserves = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].index, i);
        EXPECT_FALSE(keys[i].key.empty()) << i;
        EXPECT_FALSE(keys[i].comment.empty()) << i;
        EXPECT_TRUE(seen.insert(Lower(keys[i].key)).second) << keys[i].key;
        if (keys[i].key.starts_with("ChargeStage_")) ++stage_keys;
        if (keys[i].comment == "Резерв") ++reserves;
    }
    // Each of the 12 stages contributes 16 keys. Its offsets 10..15 are Reserve_0..Reserve_5,
    // which gives the 12 × 6 term of the reserve count.
    EXPECT_EQ(stage_keys, 12u * 16u);
    EXPECT_EQ(reserves, 1u + 24u + 8u + 12u * 6u);
    // The same table a second time: built once, the same texts.
    EXPECT_EQ(ChargerSettingsKeys().data(), keys.data());
}

TEST(ChargerSettingsKeys, KeysAndDescriptionsSpotChecked) {
    const auto keys = ChargerSettingsKeys();
    // A key's position is its address minus 0x2800.
    auto at = [&](std::uint16_t address) { return keys[address - 0x2800]; };
    EXPECT_EQ(at(0x2800).key, "WaySaveSettings");
    EXPECT_EQ(at(0x2800).comment, "Способ сохранения настроек в памяти");
    EXPECT_EQ(at(0x2804).comment, "Относительный адрес описателя первой стадии");
    EXPECT_EQ(at(0x2807).key, "Reserve_13");
    EXPECT_EQ(at(0x2814).comment, "Максимальная рабочая температура АБ, х10");
    EXPECT_EQ(at(0x281F).key, "ReleOut2ControlCriterion");
    EXPECT_EQ(at(0x2820).key, "Reserve_30");
    EXPECT_EQ(at(0x2826).key, "Reserve_2");
    EXPECT_EQ(at(0x282D).key, "Reserve_19");
    EXPECT_EQ(at(0x2837).key, "Reserve_29");
    EXPECT_EQ(at(0x28F8).key, "Reserve_4");
    EXPECT_EQ(at(0x28FF).key, "Reserve_11");
    EXPECT_EQ(at(0x2838).key, "ChargeStage_1_Descript");
    EXPECT_EQ(at(0x2838).comment, "Стадия 1, описатель");
    // The key for stage n, offset o, sits at 0x2838 + 16·(n−1) + o. Here it is stage 3, offset 8.
    EXPECT_EQ(at(0x2838 + 16 * 2 + 8).key, "ChargeStage_3_TimeStage");
    EXPECT_EQ(at(0x2838 + 16 * 11 + 9).key, "ChargeStage_12_DurationPass");
    EXPECT_EQ(at(0x2838 + 16 * 11 + 9).comment,
              "Стадия 12, длительность перехода на следующую стадию");
    EXPECT_EQ(at(0x2838 + 16 * 4 + 5).comment, "Стадия 5, коэффициент термокомпенсации");
    EXPECT_EQ(at(0x2838 + 10).key, "ChargeStage_1_Reserve_0");
    EXPECT_EQ(at(0x2838 + 16 * 11 + 15).key, "ChargeStage_12_Reserve_5");
    EXPECT_EQ(at(0x2838 + 16 * 11 + 15).comment, "Резерв");
}

TEST(ChargerSettingsKeys, FeedTheSettingsFile) {
    std::vector<std::uint16_t> values(256);
    // 0x38 + 16·2 + 8 is stage 3's TimeStage register, so 480 should appear next to that key.
    values[0x38 + 16 * 2 + 8] = 480;
    const std::string file =
        ComposeDeviceSettings("TARVOLEN", ChargerSettingsKeys(), values).value();
    std::size_t lines = 0;
    for (char c : file)
        if (c == '\n') ++lines;
    // The 256 keys give one line each, and one more line makes 257.
    EXPECT_EQ(lines, 257u);
    EXPECT_NE(file.find("ChargeStage_3_TimeStage"), std::string::npos);
    EXPECT_NE(file.find("480"), std::string::npos);
}

}  // namespace
}  // namespace veltrona
