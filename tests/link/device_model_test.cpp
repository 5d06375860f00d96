/*
 * Checks BuildDeviceModel. Each listed device layout yields a model whose blocks, maps and address
 * follow the table. A layout row whose map size or request counts disagree with its register count
 * and chunk sizes is refused with a null result.
 */
#include "link/device_model.h"

#include <gtest/gtest.h>

#include "devices/bms/bms_blocks.h"
#include "devices/device_descriptions.h"

namespace veltrona {
namespace {

TEST(DeviceModel, DeviceTablesBuild) {
    for (const DeviceDescription& device : DeviceDescriptions()) {
        const DeviceLayout* entry = device.layout;
        auto m = BuildDeviceModel(*entry, 7, true);
        ASSERT_NE(m, nullptr) << device.key;
        // The model points at the layout's own block array.
        EXPECT_EQ(m->layout.data(), entry->blocks.data());
        EXPECT_EQ(m->address, 7);
        EXPECT_TRUE(IsEnabled(*m));
        ASSERT_NE(m->boot, nullptr);
        ASSERT_EQ(m->blocks.size(), entry->blocks.size());
        for (const RegisterBlock& b : m->blocks) {
            EXPECT_EQ(b.write_done_map.size(), b.map_bytes);
            EXPECT_EQ(b.values_to_write.size(), b.count);
        }
    }
    EXPECT_FALSE(IsEnabled(*BuildDeviceModel(kBmsLayout, 1, false)));
}

TEST(DeviceModel, InconsistentTablesFail) {
    const BlockLayout good = {kAccessReadWrite, kPollReadEvery, 0, 200, 25, 100, 100, 2, 2};
    auto builds = [](const BlockLayout& block) {
        const BlockLayout blocks[] = {block};
        return BuildDeviceModel(DeviceLayout{blocks}, 1, true) != nullptr;
    };
    EXPECT_TRUE(builds(good));
    BlockLayout b = good;
    b.read_requests = 3;
    EXPECT_FALSE(builds(b));
    b = good;
    b.write_requests = 1;
    EXPECT_FALSE(builds(b));
    b = good;
    // 24 bytes hold only 192 bits, fewer than the block's 200 registers.
    b.map_bytes = 24;
    EXPECT_FALSE(builds(b));
    b = good;
    // Read chunk 126 and write chunk 124 are each one past the largest sizes the frame tests show
    // fitting, 125 and 123.
    b.read_chunk = 126;
    EXPECT_FALSE(builds(b));
    b = good;
    b.write_chunk = 124;
    EXPECT_FALSE(builds(b));
    // A read-only block's write chunk is not checked, so 124 passes once access is read.
    b.access = kAccessRead;
    EXPECT_TRUE(builds(b));
    b = good;
    b.read_chunk = 0;
    EXPECT_FALSE(builds(b));
}

}  // namespace
}  // namespace veltrona
