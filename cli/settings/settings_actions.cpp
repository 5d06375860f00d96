#include "cli/settings/settings_actions.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "devices/charger/charge_profile.h"
#include "devices/charger/charger_blocks.h"
#include "devices/charger/charger_map.h"
#include "devices/charger/charger_settings_workflow.h"
#include "files/atomic_save.h"
#include "files/device_settings_file.h"

namespace veltrona {
namespace {

constexpr std::string_view kMixedSettings =
    "veltrona-settings: the charger may now hold a mix of old and new settings; run write "
    "with the same file again to finish\n";

// By SettingsLineFault.
constexpr std::string_view kLineFaults[] = {
    "longer than the 256 bytes a line may have",
    "a control byte",
    "no line end: the file was cut",
    "not KEY=VALUE",
    "a key the charger does not have",
    "no value",
    "not a whole number from -32768 to 65535",
};
static_assert(std::size(kLineFaults) == static_cast<std::size_t>(SettingsLineFault::kBadValue) + 1);

std::string Hex(std::size_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(address));
    return text;
}

std::string_view KeyOf(std::size_t index) {
    return ChargerSettingsKeys()[index].key;
}

void ReportKeys(std::string_view what, const std::vector<std::size_t>& entries, std::ostream& log) {
    if (entries.empty()) return;
    log << "  " << what << ':';
    for (std::size_t i = 0; i < entries.size(); ++i)
        log << (i == 0 ? " " : ", ") << KeyOf(entries[i]);
    log << '\n';
}

void ReportFileCheck(const SettingsFileCheck& check, const std::filesystem::path& file,
                     std::ostream& log) {
    log << "veltrona-settings: ";
    switch (check.status) {
        case SettingsFileStatus::kCannotOpen:
            log << "cannot open " << file.string();
            break;
        case SettingsFileStatus::kReadError:
            log << "cannot read " << file.string();
            break;
        case SettingsFileStatus::kNotSettings:
            log << file.string() << " does not begin with the title " << kChargerSettingsTitle;
            break;
        case SettingsFileStatus::kNoConverter:
            log << "the code page of settings files cannot be converted";
            break;
        case SettingsFileStatus::kComplete:
        case SettingsFileStatus::kIncomplete:
            log << file.string() << " is not a complete settings file";
            break;
    }
    log << "; nothing was sent\n";
    ReportKeys("missing", check.missing, log);
    ReportKeys("more than once", check.duplicated, log);
    for (const SettingsLineProblem& problem : check.unreadable) {
        log << "  line " << problem.line << ": " << kLineFaults[static_cast<int>(problem.fault)]
            << '\n';
    }
}

// "KEY: old -> new" for every register validation changed or refused.
void ReportValidation(const ChargerSettingsValues& before, const ChargerSettingsValues& after,
                      const ValidationResult& result, std::ostream& log) {
    log << kSettingsInvalid << '\n';
    for (std::size_t i = 0; i < before.size(); ++i) {
        const bool refused = result.refused_index == i;
        if (before[i] == after[i] && !refused) continue;
        log << "  " << KeyOf(i) << ": " << before[i] << " -> " << after[i]
            << (refused ? " refused" : "") << '\n';
    }
}

void ReportRefusedWrites(const std::vector<RefusedWrite>& refused, std::ostream& log) {
    for (const RefusedWrite& write : refused) {
        log << "veltrona-settings: the charger refused the write at " << Hex(write.address)
            << " with exception " << static_cast<unsigned>(write.exception) << '\n';
    }
}

// "0x2800-0x284F, 0x2860-0x2867": the registers of the write requests in `state`.
std::string RequestRanges(const std::vector<WriteState>& writes, WriteState state) {
    const BlockLayout& block = kChargerBlocks[kChargerBlockSettings];
    std::string text;
    for (std::size_t first = 0; first < writes.size(); ++first) {
        if (writes[first] != state) continue;
        std::size_t last = first;
        while (last + 1 < writes.size() && writes[last + 1] == state)
            ++last;
        const std::size_t end = std::min<std::size_t>((last + 1) * block.write_chunk, block.count);
        text += (text.empty() ? "" : ", ") + Hex(block.base + first * block.write_chunk) + "-" +
                Hex(block.base + end - 1);
        first = last;
    }
    return text.empty() ? "none" : text;
}

// What a write that stopped part-way leaves in the charger; the exit status.
int ReportStoppedWrite(const std::vector<WriteState>& writes, std::ostream& log) {
    const auto sent = std::count_if(writes.begin(), writes.end(),
                                    [](WriteState state) { return state != WriteState::kNotSent; });
    if (sent == 0) {
        log << "veltrona-settings: no write was sent; the charger was not changed\n";
        return kExitFailed;
    }
    log << "veltrona-settings: the write stopped after " << sent << " of " << writes.size()
        << " requests were sent\n"
        << "  acknowledged: " << RequestRanges(writes, WriteState::kAcknowledged) << '\n';
    for (const auto& [state, name] : {std::pair{WriteState::kSent, "sent, not acknowledged"},
                                      std::pair{WriteState::kNotSent, "not sent"}}) {
        const std::string ranges = RequestRanges(writes, state);
        if (ranges != "none") log << "  " << name << ": " << ranges << '\n';
    }
    log << kMixedSettings;
    return kExitStopped;
}

// The registers whose read-back differs from what was sent; true when none does.
bool ReportReadBack(const ChargerSettingsValues& sent, const ChargerSettingsValues& read,
                    std::ostream& log) {
    bool same = true;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] == read[i]) continue;
        if (same) log << "veltrona-settings: the charger holds other values than sent\n";
        same = false;
        log << "  " << KeyOf(i) << ": sent " << sent[i] << ", read back " << read[i] << '\n';
    }
    return same;
}

}  // namespace

bool OpenRestoreFile(ChargerView& view, const std::filesystem::path& file, std::ostream& log) {
    ChargerSettingsValues loaded{};
    const SettingsFileCheck check =
        LoadCompleteDeviceSettings(file, kChargerSettingsTitle, ChargerSettingsKeys(), loaded);
    if (check.status != SettingsFileStatus::kComplete) {
        ReportFileCheck(check, file, log);
        return false;
    }
    // What Send writes; the file settings as the window's Open leaves them.
    view.file_settings = loaded;
    view.edited = loaded;
    return true;
}

int ReadSettingsToFile(SettingsSession& session, const ChargerView& view,
                       const std::filesystem::path& file, std::ostream& log) {
    if (!session.ReadBlock(kChargerBlockSettings, "read")) return kExitFailed;
    const std::optional<std::string> bytes =
        ComposeDeviceSettings(kChargerSettingsTitle, ChargerSettingsKeys(), view.received.settings);
    if (!bytes || !AtomicSave(file, *bytes)) {
        log << "veltrona-settings: cannot write " << file.string() << '\n';
        return kExitFailed;
    }
    return kExitDone;
}

int WriteSettingsToDevice(SettingsSession& session, ChargerView& view, std::ostream& log) {
    // Validation needs what the charger can do.
    if (!session.ReadBlock(kChargerBlockCapability, "capability read")) return kExitFailed;
    const ChargerSettingsValues from_file = view.edited;
    const ValidationResult result = ValidateSettings(view.received.capability, view.edited);
    // A correction would send other settings than the file's: a restore must be exact.
    if (!result.ok || view.edited != from_file) {
        ReportValidation(from_file, view.edited, result, log);
        return kExitFailed;
    }

    QueueChargerSettingsWrite(session.charger(), view);
    const bool answered = session.SendWrites();
    const std::vector<RefusedWrite>& refused = session.client().refused_writes();
    ReportRefusedWrites(refused, log);
    // The requests before and after a refused one were taken.
    if (answered && !refused.empty()) log << kMixedSettings;
    if (!answered) return ReportStoppedWrite(session.client().writes(), log);
    if (!session.ReadBlock(kChargerBlockSettings, "read-back")) {
        // A refusal already tells that the charger does not hold the file.
        if (!refused.empty()) return kExitFailed;
        log << "veltrona-settings: each write was acknowledged, but what the charger holds is "
               "not known\n"
            << kMixedSettings;
        return kExitStopped;
    }
    const bool same = ReportReadBack(from_file, view.received.settings, log);
    return same && refused.empty() ? kExitDone : kExitFailed;
}

}  // namespace veltrona
