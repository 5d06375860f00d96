/*
 * Carries out the settings actions of the command line: checking a file against a device, reading
 * a device's settings into a file, writing edited settings and reading them back, and diffing a
 * device against file values. Each action works through a SettingsSession, which reads blocks and
 * sends writes, and through the device's workflow over the SettingsViews, which gives the title,
 * the keys and the received, edited and file values. A write runs in a fixed order: read the check
 * blocks, run the device's check, send, report refusals, read back, compare, then save or warn.
 * The helpers in the anonymous namespace turn each outcome into log lines and choose the exit
 * status.
 */
#include "cli/settings/settings_actions.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "devices/charger/charge_profile.h"
#include "devices/charger/charger_map.h"
#include "files/atomic_save.h"
#include "files/device_settings_file.h"

namespace veltrona {
namespace {

// By SettingsLineFault.
constexpr std::string_view kLineFaults[] = {
    "longer than the 256 bytes a line may have",
    "a control byte",
    "no line end: the file was cut",
    "not KEY=VALUE",
    "a key the device does not have",
    "no value",
    "not a whole number from -32768 to 65535",
};
// Holds one text for each SettingsLineFault up to kBadValue, so ReportFileCheck can index the
// table by the fault's value.
static_assert(std::size(kLineFaults) == static_cast<std::size_t>(SettingsLineFault::kBadValue) + 1);

// Formats at least four upper-case hex digits after "0x", so 10240 gives "0x2800". The eight bytes
// hold "0x", five digits and the terminator, and snprintf cuts anything longer.
std::string Hex(std::size_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(address));
    return text;
}

// Shared by three paths: a refused write, a write that stopped, and an unknown read-back. Running
// write again with the same file resends every request.
std::string MixedSettings(const SettingsDevice& device) {
    return "veltrona-settings: the " + std::string(device.name) +
           " may now hold a mix of old and new settings; run write with the same file again "
           "to finish\n";
}

// The entries are indexes into keys. An empty list prints nothing; otherwise it prints one line
// such as "  missing: A, B".
void ReportKeys(std::span<const DeviceSettingsKey> keys, std::string_view what,
                const std::vector<std::size_t>& entries, std::ostream& log) {
    if (entries.empty()) return;
    log << "  " << what << ':';
    for (std::size_t i = 0; i < entries.size(); ++i)
        log << (i == 0 ? " " : ", ") << keys[entries[i]].key;
    log << '\n';
}

void ReportFileCheck(const SettingsWorkflowDevice& workflow, const SettingsFileCheck& check,
                     const std::filesystem::path& file, std::ostream& log) {
    log << "veltrona-settings: ";
    switch (check.status) {
        // Every status ends with "nothing was sent", because a file that fails this check never
        // reaches a write.
        case SettingsFileStatus::kCannotOpen:
            log << "cannot open " << file.string();
            break;
        case SettingsFileStatus::kReadError:
            log << "cannot read " << file.string();
            break;
        case SettingsFileStatus::kNotSettings:
            log << file.string() << " does not begin with the title " << workflow.title;
            break;
        case SettingsFileStatus::kNoConverter:
            log << "the code page of settings files cannot be converted";
            break;
        // LoadCompleteFile returns before it reports a complete file, so kComplete appears only so
        // that the switch covers every status.
        case SettingsFileStatus::kComplete:
        case SettingsFileStatus::kIncomplete:
            log << file.string() << " is not a complete settings file";
            break;
    }
    log << "; nothing was sent\n";
    ReportKeys(workflow.keys, "missing", check.missing, log);
    ReportKeys(workflow.keys, "more than once", check.duplicated, log);
    // Each unreadable line is reported with its number and the text of its fault.
    for (const SettingsLineProblem& problem : check.unreadable) {
        log << "  line " << problem.line << ": " << kLineFaults[static_cast<int>(problem.fault)]
            << '\n';
    }
}

void ReportRefusedWrites(const SettingsDevice& device, const std::vector<RefusedWrite>& refused,
                         std::ostream& log) {
    // Prints one line per refused request: the request's first register in hex and the exception
    // code the device answered with.
    for (const RefusedWrite& write : refused) {
        log << "veltrona-settings: the " << device.name << " refused the write at "
            << Hex(write.address) << " with exception " << static_cast<unsigned>(write.exception)
            << '\n';
    }
}

// "0x2800-0x284F, 0x2860-0x2867": the registers of the write requests in `state`.
std::string RequestRanges(const BlockLayout& block, const std::vector<WriteState>& writes,
                          WriteState state) {
    // Merges each run of consecutive requests in `state` into one range. Request i starts at base
    // + i * write_chunk, and the last request is cut at the block's count. With base 0x2800, chunk
    // 16, count 40 and states [Ack, Ack, Sent], kAcknowledged gives "0x2800-0x281F" and kSent
    // gives min(48, 40) = 40, so "0x2820-0x2827".
    std::string text;
    for (std::size_t first = 0; first < writes.size(); ++first) {
        if (writes[first] != state) continue;
        std::size_t last = first;
        while (last + 1 < writes.size() && writes[last + 1] == state)
            ++last;
        const std::size_t end = std::min<std::size_t>((last + 1) * block.write_chunk, block.count);
        text += (text.empty() ? "" : ", ") + Hex(block.base + first * block.write_chunk) + "-" +
                Hex(block.base + end - 1);
        // Jumps to the run's end, so the loop's increment moves past the whole run.
        first = last;
    }
    // The caller compares against "none" to skip states that no request is in.
    return text.empty() ? "none" : text;
}

// What a write that stopped part-way leaves in the device; the exit status.
int ReportStoppedWrite(const SettingsDevice& device, const std::vector<WriteState>& writes,
                       std::ostream& log) {
    const BlockLayout& block = device.blocks[device.settings_block];
    // Counts every request that left the port: sent, acknowledged or refused. Refused requests are
    // not listed below, because ReportRefusedWrites has already named them.
    const auto sent = std::count_if(writes.begin(), writes.end(),
                                    [](WriteState state) { return state != WriteState::kNotSent; });
    // When nothing left the port, the device is unchanged, so the status is kExitFailed rather
    // than kExitStopped.
    if (sent == 0) {
        log << "veltrona-settings: no write was sent; the " << device.name << " was not changed\n";
        return kExitFailed;
    }
    log << "veltrona-settings: the write stopped after " << sent << " of " << writes.size()
        << " requests were sent\n"
        << "  acknowledged: " << RequestRanges(block, writes, WriteState::kAcknowledged) << '\n';
    // Unlike the acknowledged line, the line for each of these states is printed only when some
    // request is in that state.
    for (const auto& [state, name] : {std::pair{WriteState::kSent, "sent, not acknowledged"},
                                      std::pair{WriteState::kNotSent, "not sent"}}) {
        const std::string ranges = RequestRanges(block, writes, state);
        if (ranges != "none") log << "  " << name << ": " << ranges << '\n';
    }
    log << MixedSettings(device);
    return kExitStopped;
}

// The registers whose read-back differs from what was sent; true when none does.
bool ReportReadBack(const SettingsDevice& device, const SettingsWorkflowDevice& workflow,
                    std::span<const std::uint16_t> sent, std::ostream& log) {
    // `sent` is the snapshot of the edited values taken before sending, and workflow.received
    // holds what the read-back brought. The heading is printed once, at the first register that
    // differs.
    bool same = true;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] == workflow.received[i]) continue;
        if (same) {
            log << "veltrona-settings: the " << device.name << " holds other values than sent\n";
        }
        same = false;
        log << "  " << workflow.keys[i].key << ": sent " << sent[i] << ", read back "
            << workflow.received[i] << '\n';
    }
    return same;
}

// After a verified write: the device's save command, or word that the settings live in RAM.
int SaveOrWarn(SettingsSession& session, bool save, std::ostream& log) {
    const SettingsDevice& device = session.device();
    // A save_command of 0 means the device has no save command, so there is nothing to warn about.
    if (device.save_command == 0) return kExitDone;
    if (!save) {
        log << "veltrona-settings: the settings were written to the " << device.name
            << "'s RAM only and are lost at its next power cycle; --save-eeprom keeps them\n";
        return kExitDone;
    }
    // Reached only with `save` and a device that has a save command. A confirmed save ends the run
    // with kExitDone.
    if (session.SendCommand(device.save_command)) return kExitDone;
    // A save whose reply was lost may still have been carried out.
    log << "veltrona-settings: the " << device.name
        << " holds the settings in RAM; the EEPROM save was not confirmed: the device may or may "
           "not have saved them, and what it did not save is lost at its next power cycle\n";
    return kExitFailed;
}

}  // namespace

bool CheckChargerSettings(SettingsViews& views, std::ostream& log) {
    ChargerView& view = views.charger;
    // The file's values are copied before validation, because ValidateSettings is given
    // view.edited, and a difference afterwards shows that validation changed them.
    const ChargerSettingsValues from_file = view.edited;
    const ValidationResult result = ValidateSettings(view.received.capability, view.edited);
    // A correction would send other settings than the file's: a restore must be exact.
    if (result.ok && view.edited == from_file) return true;
    log << kSettingsInvalid << '\n';
    // Lists each key whose value validation changed or refused as "old -> new", adding " refused"
    // for the one at refused_index.
    for (std::size_t i = 0; i < from_file.size(); ++i) {
        const bool refused = result.refused_index == i;
        if (from_file[i] == view.edited[i] && !refused) continue;
        log << "  " << ChargerSettingsKeys()[i].key << ": " << from_file[i] << " -> "
            << view.edited[i] << (refused ? " refused" : "") << '\n';
    }
    return false;
}

std::optional<WriteRequest> InverterCommandWrite(InverterView& view, std::uint16_t code) {
    constexpr std::uint16_t kBlock = kInverterBlockIdent;
    // The command register's offset inside the identification block; the request is narrowed to
    // this offset and the two registers after it.
    constexpr std::size_t kCommandIndex = kInvCommand - kInverterBlocks[kBlock].base;
    // A view that is not_available gets no write request.
    if (view.not_available) return std::nullopt;
    // The command's register and the two of its parameter.
    view.command[kCommandIndex] = code;
    view.command[kCommandIndex + 1] = 0;
    view.command[kCommandIndex + 2] = 0;
    // Builds the block's write request and narrows it to the three command registers only, so no
    // other register of the block is written.
    WriteRequest request = *InverterWriteRequestOf(view, kBlock);
    request.first = kCommandIndex;
    request.count = 3;
    return request;
}

bool CheckInverterSettings(SettingsViews& views, std::ostream& log) {
    const InverterView& view = views.inverter;
    // Signed settings are sign-extended, so raw 0xFFF6 reads -10 when signed and 65526 when not.
    // Limits and value are compared this way.
    const auto as_read = [](std::size_t i, std::uint16_t raw) {
        return InverterSettingSigned(i) ? std::int32_t{static_cast<std::int16_t>(raw)}
                                        : std::int32_t{raw};
    };
    bool ok = true;
    for (std::size_t i = 0; i < view.edited.size(); ++i) {
        const std::int32_t minimum = as_read(i, view.received.minimum[i]);
        const std::int32_t maximum = as_read(i, view.received.maximum[i]);
        const std::int32_t value = as_read(i, view.edited[i]);
        // The window's limits open up to the full range then; a restore must not go unchecked.
        const bool uncheckable = minimum > maximum;
        // A value within a checkable window passes. An uncheckable window fails every value, and
        // the log shows the published limits.
        if (!uncheckable && value >= minimum && value <= maximum) continue;
        // The heading is printed once, before the first value that fails.
        if (ok)
            log << "veltrona-settings: values outside the inverter's limits; nothing was sent\n";
        ok = false;
        log << "  " << InverterSettingsKeys()[i].key << ": " << value
            << (uncheckable ? " cannot be checked: the published limits are " : " is not within ")
            << minimum << " to " << maximum << '\n';
    }
    return ok;
}

std::vector<std::uint16_t> LoadCompleteFile(const SettingsDevice& device, SettingsViews& views,
                                            const std::filesystem::path& file, std::ostream& log) {
    const SettingsWorkflowDevice workflow = device.workflow(views);
    // Sized to the device's edited settings, with one value per key in the order of workflow.keys.
    std::vector<std::uint16_t> loaded(workflow.edited.size());
    const SettingsFileCheck check =
        LoadCompleteDeviceSettings(file, workflow.title, workflow.keys, loaded);
    // On any other status the log explains the failure and an empty vector signals it, which
    // OpenRestoreFile tests.
    if (check.status == SettingsFileStatus::kComplete) return loaded;
    ReportFileCheck(workflow, check, file, log);
    return {};
}

bool OpenRestoreFile(const SettingsDevice& device, SettingsViews& views,
                     const std::filesystem::path& file, std::ostream& log) {
    const std::vector<std::uint16_t> loaded = LoadCompleteFile(device, views, file, log);
    // LoadCompleteFile has already logged why the file failed.
    if (loaded.empty()) return false;
    // What Send writes; the file settings as the window's Open leaves them.
    const SettingsWorkflowDevice workflow = device.workflow(views);
    std::copy(loaded.begin(), loaded.end(), workflow.file.begin());
    std::copy(loaded.begin(), loaded.end(), workflow.edited.begin());
    return true;
}

int ReadSettingsToFile(SettingsSession& session, SettingsViews& views,
                       const std::filesystem::path& file, std::ostream& log) {
    const SettingsDevice& device = session.device();
    std::optional<std::string> bytes;
    // A device with its own compose reads every file block before composing. Any other device
    // writes only its settings block's received values.
    if (device.compose != nullptr) {
        for (const std::uint16_t block : device.file_blocks) {
            // A failed read returns before AtomicSave, so the existing file is left as it was.
            if (!session.ReadBlock(block, "read")) return kExitFailed;
        }
        bytes = device.compose(views);
    } else {
        if (!session.ReadBlock(device.settings_block, "read")) return kExitFailed;
        const SettingsWorkflowDevice workflow = device.workflow(views);
        bytes = ComposeDeviceSettings(workflow.title, workflow.keys, workflow.received);
    }
    // A compose that yields no bytes is reported the same way as a failed save.
    if (!bytes || !AtomicSave(file, *bytes)) {
        log << "veltrona-settings: cannot write " << file.string() << '\n';
        return kExitFailed;
    }
    return kExitDone;
}

int WriteSettingsToDevice(SettingsSession& session, SettingsViews& views, bool save,
                          std::ostream& log) {
    const SettingsDevice& device = session.device();
    // The check needs what the device can take.
    for (const std::uint16_t block : device.check_blocks) {
        if (!session.ReadBlock(block, std::string(device.check_read))) return kExitFailed;
    }
    // A failed check has logged its reasons and returns before any write is sent.
    if (!device.check(views, log)) return kExitFailed;
    const SettingsWorkflowDevice workflow = device.workflow(views);
    // The values meant to be sent. The read-back is compared against this copy.
    const std::vector<std::uint16_t> from_file(workflow.edited.begin(), workflow.edited.end());

    // False when the writes stopped before every request was answered. Refusals are collected in
    // either case.
    const bool answered = session.SendWrites();
    const std::vector<RefusedWrite>& refused = session.client().refused_writes();
    ReportRefusedWrites(device, refused, log);
    // The requests before and after a refused one were taken.
    if (answered && !refused.empty()) log << MixedSettings(device);
    if (!answered) {
        // A write still queued would go out after the report: the report waits for the worker.
        session.Stop();
        return ReportStoppedWrite(device, session.client().writes(), log);
    }
    // The read-back reads the settings block again, so workflow.received then holds what the
    // device reports.
    if (!session.ReadBlock(device.settings_block, "read-back")) {
        // A refusal already tells that the device does not hold the file.
        if (!refused.empty()) return kExitFailed;
        log << "veltrona-settings: each write was acknowledged, but what the " << device.name
            << " holds is not known\n"
            << MixedSettings(device);
        return kExitStopped;
    }
    const bool same = ReportReadBack(device, workflow, from_file, log);
    // A mismatch or a refusal ends the run before the save, so no unverified settings are saved.
    if (!same || !refused.empty()) return kExitFailed;
    return SaveOrWarn(session, save, log);
}

int DiffDeviceWithFile(SettingsSession& session, SettingsViews& views,
                       const std::vector<std::uint16_t>& file_values, std::ostream& out,
                       std::ostream& log) {
    const SettingsDevice& device = session.device();
    // A failed read produces no diff at all, only the log line.
    if (!session.ReadBlock(device.settings_block, "read")) {
        log << "veltrona-settings: the " << device.name << "'s settings cannot be read\n";
        return kExitFailed;
    }
    const SettingsWorkflowDevice workflow = device.workflow(views);
    bool same = true;
    // Indexes file_values against workflow.received and workflow.keys, in key order.
    for (std::size_t i = 0; i < file_values.size(); ++i) {
        if (workflow.received[i] == file_values[i]) continue;
        same = false;
        out << workflow.keys[i].key << ": " << workflow.received[i] << " -> " << file_values[i]
            << '\n';
    }
    // kExitFailed here also means that the device differs from the file.
    return same ? kExitDone : kExitFailed;
}

}  // namespace veltrona
