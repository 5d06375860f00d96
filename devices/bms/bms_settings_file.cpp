/*
 * Writes the BMS settings blocks, as received in a BmsView, to a settings file through the
 * program's shared device settings composer and saver. Lines gathers one key, comment and raw
 * value per received register of each settings block. ComposeBmsSettings and SaveBmsSettings both
 * build those lines and hand them on unchanged, so the composed text and the saved file hold the
 * same lines.
 */
#include "devices/bms/bms_settings_file.h"

#include <vector>

#include "files/device_settings_file.h"
#include "link/value_format.h"

namespace veltrona {
namespace {

// Keys, comments and values of the file; the keys' texts point into names and comments.
struct BmsSettingsLines {
    // names and comments must outlive keys, which refer into them.
    std::vector<std::string> names;
    std::vector<std::string> comments;
    std::vector<std::uint16_t> values;
    std::vector<DeviceSettingsKey> keys;
};

// The blocks are walked in kBmsSettingsBlocks order and only as many registers as were received
// for each. The comment is the register formatted with '.' as the decimal point, and the value is
// the raw 16-bit word.
BmsSettingsLines Lines(const BmsView& view) {
    BmsSettingsLines lines;
    for (const std::uint16_t block : kBmsSettingsBlocks) {
        const std::span<const std::uint16_t> set = ReceivedSet(view, block);
        for (std::size_t index = 0; index < set.size(); ++index) {
            lines.names.push_back(BmsRegisterName(block, index));
            lines.comments.push_back(FormatRegister(*BmsDescriptor(block, index), set, index, '.'));
            lines.values.push_back(set[index]);
        }
    }
    // The keys are built only after every name and comment is in place. Pushing into those vectors
    // earlier could move their strings and leave a key pointing at old text.
    for (std::size_t i = 0; i < lines.names.size(); ++i)
        lines.keys.push_back({lines.names[i], i, lines.comments[i]});
    return lines;
}

}  // namespace

std::optional<std::string> ComposeBmsSettings(const BmsView& view) {
    // lines stays alive through the call because its keys point into it.
    const BmsSettingsLines lines = Lines(view);
    return ComposeDeviceSettings(kBmsSettingsTitle, lines.keys, lines.values);
}

bool SaveBmsSettings(const std::filesystem::path& chosen, const BmsView& view,
                     const MessageSink& messages) {
    const BmsSettingsLines lines = Lines(view);
    return SaveDeviceSettings(chosen, kBmsSettingsTitle, lines.keys, lines.values, messages);
}

}  // namespace veltrona
