#include "devices/register_csv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "devices/bms/bms_map.h"
#include "devices/bus_devices.h"
#include "devices/charger/charger_map.h"
#include "devices/inverter/inverter_map.h"
#include "link/catalogue.h"
#include "link/value_format.h"

namespace veltrona {
namespace {

// The lookups of a device whose register map is known.
struct KnownMap {
    const RegisterDescriptor* (*descriptor)(std::size_t block, std::size_t index);
    std::string (*name)(std::size_t block, std::size_t index);
};

// A name of a map that keeps its names as constant texts.
template <std::string_view (*Name)(std::size_t, std::size_t)>
std::string NameText(std::size_t block, std::size_t index) {
    return std::string(Name(block, index));
}

std::optional<KnownMap> MapOf(std::size_t device) {
    if (device == kChargerIndex) return KnownMap{ChargerDescriptor, NameText<ChargerRegisterName>};
    if (device == kInverterIndex)
        return KnownMap{InverterDescriptor, NameText<InverterRegisterName>};
    if (device == kBmsIndex) return KnownMap{BmsDescriptor, BmsRegisterName};
    return std::nullopt;
}

}  // namespace

std::string FormatIsoMillis(std::chrono::system_clock::time_point when) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const long offset = local.tm_gmtoff / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03lld%c%02ld:%02ld", date,
                  static_cast<long long>(millis % 1000), offset < 0 ? '-' : '+',
                  std::labs(offset) / 60, std::labs(offset) % 60);
    return text;
}

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

RegisterColumns RegisterColumnsOf(std::size_t device, const DeviceModel& model, std::size_t index) {
    RegisterColumns columns;
    const std::optional<KnownMap> map = MapOf(device);
    if (!map) return columns;
    // A pair's lower half has no value.
    if (const RegisterDescriptor* descriptor = map->descriptor(model.current_block, index)) {
        columns.value =
            FormatRegister(*descriptor, model.blocks[model.current_block].values_read, index, '.');
    }
    columns.name = map->name(model.current_block, index);
    return columns;
}

void AppendRegisterRow(std::string& out, std::string_view time, std::size_t device,
                       const DeviceModel& model, std::size_t index) {
    const RegisterBlock& block = model.blocks[model.current_block];
    char fields[24];
    std::snprintf(fields, sizeof fields, ",0x%04X,%u,", static_cast<unsigned>(block.base + index),
                  static_cast<unsigned>(block.values_read[index]));
    out.append(time).append(1, ',').append(DeviceKindKey(device)).append(fields);
    if (MapOf(device)) {
        const RegisterColumns columns = RegisterColumnsOf(device, model, index);
        out.append(CsvField(columns.value)).append(1, ',').append(CsvField(columns.name));
    } else {
        out += ',';
    }
    out += '\n';
}

RegisterSpan TransactionSpan(const DeviceModel& model) {
    const RegisterBlock* block = model.CurrentBlock();
    if (block == nullptr || model.transaction.start < block->base) return {};
    const std::size_t first = model.transaction.start - block->base;
    const std::size_t last = std::min<std::size_t>(
        {first + model.transaction.count, block->count, block->values_read.size()});
    return {first, std::max(first, last)};
}

std::size_t AppendReadRows(std::string& out, std::chrono::system_clock::time_point when,
                           std::size_t device, const DeviceModel& model) {
    if (model.phase != kPhaseRead || model.transaction.operation != kOpRead) return 0;
    const RegisterBlock* block = model.CurrentBlock();
    if (block == nullptr) return 0;
    const RegisterSpan span = TransactionSpan(model);
    std::string time;
    std::size_t rows = 0;
    for (std::size_t i = span.first; i < span.last; ++i) {
        if (!TestBit(block->fresh_map, i)) continue;
        if (time.empty()) time = FormatIsoMillis(when);
        AppendRegisterRow(out, time, device, model, i);
        ++rows;
    }
    return rows;
}

}  // namespace veltrona
