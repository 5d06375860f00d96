/*
 * Builds the model of one bus device from its block table, and creates and clears the list that
 * holds the models. BuildDeviceModel first checks every row with LayoutIsConsistent. It then makes
 * each block with MakeBlock, sizing the block's bitmaps and value arrays from the row, and sets
 * the enabled bit last. The model keeps a span over the caller's table, and a span owns nothing,
 * so that table must outlive the model.
 */
#include "link/device_model.h"

#include <new>

namespace veltrona {
namespace {

constexpr std::uint32_t RoundUpQuotient(std::uint32_t count, std::uint32_t chunk) {
    // Count and chunk are 16-bit values widened to 32 bits, so the sum cannot wrap. For example,
    // 130 registers in chunks of 125 need 2 requests, and 130 bits need 17 map bytes.
    return (count + chunk - 1) / chunk;
}

bool LayoutIsConsistent(const BlockLayout& s) {
    // The zero checks also keep RoundUpQuotient from dividing by zero. write_chunk must be nonzero
    // even in a read-only block, because write_requests is still checked.
    if (s.count == 0 || s.read_chunk == 0 || s.write_chunk == 0) return false;
    if (s.read_chunk > kMaxReadChunk) return false;
    // A read-only block never sends its write chunk (the BMS cell blocks carry 125).
    if ((s.access & kAccessWrite) != 0 && s.write_chunk > kMaxWriteChunk) return false;
    return s.map_bytes == RoundUpQuotient(s.count, 8) &&
           s.read_requests == RoundUpQuotient(s.count, s.read_chunk) &&
           s.write_requests == RoundUpQuotient(s.count, s.write_chunk);
}

RegisterBlock MakeBlock(const BlockLayout& s) {
    RegisterBlock b;
    b.access = s.access;
    b.poll_mode = s.poll_mode;
    b.base = s.base;
    b.count = s.count;
    b.map_bytes = s.map_bytes;
    b.read_chunk = s.read_chunk;
    b.write_chunk = s.write_chunk;
    b.read_requests = s.read_requests;
    b.write_requests = s.write_requests;
    b.reads_per_turn = s.reads_per_turn;
    // The four bitmaps get one bit per register and the three value arrays one word per register,
    // all zeroed; the request counters stay 0.
    for (auto* map : {&b.reserved_map, &b.edit_map, &b.write_request_map, &b.write_done_map}) {
        map->assign(s.map_bytes, 0);
    }
    b.values_read.assign(s.count, 0);
    b.values_to_write.assign(s.count, 0);
    b.values_sent.assign(s.count, 0);
    return b;
}

}  // namespace

std::unique_ptr<DeviceModel> BuildDeviceModel(const DeviceLayout& entry, std::uint8_t address,
                                              bool enabled) {
    // Every row is checked before anything is allocated, so one bad row yields null.
    for (const BlockLayout& s : entry.blocks) {
        if (!LayoutIsConsistent(s)) return nullptr;
    }
    try {
        auto model = std::make_unique<DeviceModel>();
        model->reread = entry.reread;
        model->layout = entry.blocks;
        model->address = address;
        model->blocks.reserve(entry.blocks.size());
        for (const BlockLayout& s : entry.blocks)
            model->blocks.push_back(MakeBlock(s));
        model->boot = std::make_unique<BootRecord>();
        // This is called last, with the transaction state still 0, so the enabled bit is the only
        // state bit it can set.
        SetEnabled(*model, enabled);
        return model;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void SetEnabled(DeviceModel& model, bool enabled) {
    if (enabled) {
        model.transaction.state |= kStateEnabled;
    } else {
        // Only the enabled bit is cleared; the other state bits stay as they are.
        model.transaction.state &= static_cast<std::uint8_t>(~kStateEnabled);
    }
}

void SetBusAddress(DeviceModel& model, std::uint8_t address) {
    model.address = address;
}

DeviceList CreateDeviceList(std::size_t count) {
    DeviceList list;
    // Each entry starts null, and the caller fills it with BuildDeviceModel.
    list.models.resize(count);
    return list;
}

void DestroyDeviceList(DeviceList& list) {
    list.models.clear();
    list.current = 0;
    list.flags = 0;
}

}  // namespace veltrona
