/*
 * Writes device settings as single-byte code page text and reads them back in two ways. Saving
 * converts the UTF-8 title, keys and comments, lays each register out on a fixed-width line, asks
 * before an overwrite and then hands the bytes to AtomicSave. ReadDeviceSettings is lenient: it
 * skips what it does not know and reports the first bad value through the MessageSink.
 * ReadCompleteDeviceSettings is strict: it checks every line against the key table, collects every
 * problem with its line number, and writes the target only when the file is complete. Keys are
 * matched in the code page with letter case ignored.
 */
#include "files/device_settings_file.h"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "files/atomic_save.h"
#include "files/cp1251.h"

namespace veltrona {

namespace {

// Column widths ComposeDeviceSettings pads to: the key field, the value field and the comment
// marker field.
constexpr std::size_t kKeyWidth = 48;
constexpr std::size_t kValueWidth = 5;
constexpr std::size_t kMarkerWidth = 8;

// Signed registers are stored as their two's complement, so both readings of 16 bits pass.
constexpr std::int64_t kMinValue = -32768;
// Any value in this range becomes a register through a cast to uint16_t, which wraps modulo 65536:
// -1 gives 65535 and -32768 gives 32768.
constexpr std::int64_t kMaxValue = 65535;

// True for an empty key table; callers check this before a key's index is used to reach into
// values or loaded.
bool AllIndexesIn(std::span<const DeviceSettingsKey> keys, std::size_t size) {
    return std::all_of(keys.begin(), keys.end(),
                       [size](const DeviceSettingsKey& entry) { return entry.index < size; });
}

// Always false, so a caller can end with `return Refuse(...)` or `ok || Refuse(...)`; the answer
// to the message is not looked at.
bool Refuse(const MessageSink& messages, std::string_view text) {
    messages(text, kCaptionMessage, MessageButtons::kOk);
    return false;
}

constexpr std::string_view kWriteFailed = "Ошибка записи файла";
constexpr std::string_view kReadFailed = "Ошибка чтения файла";

// A chosen name that already ends in ".ini", in whatever letter case, is the file the user
// chose; file names are case sensitive, so "X.ini" beside "X.INI" would be another file.
std::filesystem::path SettingsPath(std::filesystem::path chosen) {
    // "set.INI" stays as it is, "set.txt" becomes "set.ini" and "set" becomes "set.ini".
    if (!SameTextCp1251(chosen.extension().string(), ".ini")) chosen.replace_extension(".ini");
    return chosen;
}

// Position i of the result is keys[i] in the code page, so a match found here maps back to the
// table by its offset; one key that cannot be converted fails the whole table.
std::optional<std::vector<std::string>> FileKeys(std::span<const DeviceSettingsKey> keys) {
    std::vector<std::string> file_keys;
    file_keys.reserve(keys.size());
    for (const DeviceSettingsKey& entry : keys) {
        std::optional<std::string> key = Utf8ToCp1251(entry.key);
        if (!key) return std::nullopt;
        file_keys.push_back(std::move(*key));
    }
    return file_keys;
}

// A byte that no line of a settings file holds; CR and LF end lines.
bool IsControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab is the one byte below the space a line may hold.
    return (byte < ' ' && byte != '\t') || byte == 0x7F;
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Line ends in [from, to): CR LF, a lone CR or a lone LF each end one line. The line reader
// takes a run of them as one, so a file with blank lines would otherwise be miscounted.
std::size_t LineEnds(ByteSource& source, std::uint64_t from, std::uint64_t to) {
    std::size_t ends = 0;
    std::uint8_t previous = 0;
    for (std::uint64_t at = from; at < to; ++at) {
        std::uint8_t byte = 0;
        if (source.ReadAt(at, byte) != ReadStatus::kByte) break;
        if (byte == '\r' || (byte == '\n' && previous != '\r')) ++ends;
        previous = byte;
    }
    return ends;
}

// Only the status is set; the missing, duplicated and unreadable lists stay empty.
SettingsFileCheck Checked(SettingsFileStatus status) {
    SettingsFileCheck check;
    check.status = status;
    return check;
}

// Blank lines and comment lines carry nothing; anything else must be KEY=VALUE.
bool CarriesNothing(const SplitResult& split) {
    return split.whole.empty() || split.whole.front() == '/' || split.whole.front() == ';';
}

// Why the line cannot be taken, or nothing with `entry` (its position in the key table) and
// `value` set; `entry` is past the table for a line that carries nothing.
std::optional<SettingsLineFault> CheckLine(std::string_view stored, const LineInfo& info,
                                           const SplitResult& split,
                                           const std::vector<std::string>& file_keys,
                                           std::size_t& entry, std::int64_t& value) {
    // Set before any return, so every fault and every line that carries nothing leaves entry past
    // the table.
    entry = file_keys.size();
    if (info.truncated) return SettingsLineFault::kTooLong;
    // A last line with no CR or LF after it means the file was cut, even when its text would
    // parse.
    if (stored.empty() || !IsLineEnd(stored.back())) return SettingsLineFault::kNoLineEnd;
    // Only the text before the first line-end byte is checked for control bytes.
    const std::string_view text = stored.substr(0, stored.find_first_of("\r\n"));
    if (std::any_of(text.begin(), text.end(), IsControlByte)) {
        return SettingsLineFault::kControlByte;
    }
    if (split.key.empty()) {
        return CarriesNothing(split) ? std::nullopt : std::optional(SettingsLineFault::kNoKey);
    }
    const auto found =
        std::find_if(file_keys.begin(), file_keys.end(),
                     [&split](const std::string& key) { return SameTextCp1251(key, split.key); });
    if (found == file_keys.end()) return SettingsLineFault::kUnknownKey;
    if (split.value.empty()) return SettingsLineFault::kNoValue;
    // An empty value was already caught as kNoValue; here the value fails if it does not parse or
    // lies outside kMinValue to kMaxValue.
    if (!ParseDecimal(split.value, value) || value < kMinValue || value > kMaxValue) {
        return SettingsLineFault::kBadValue;
    }
    entry = static_cast<std::size_t>(found - file_keys.begin());
    return std::nullopt;
}

}  // namespace

// values[entry.index] is not range-checked here; SaveDeviceSettings checks AllIndexesIn before it
// calls this.
std::optional<std::string> ComposeDeviceSettings(std::string_view title,
                                                 std::span<const DeviceSettingsKey> keys,
                                                 std::span<const std::uint16_t> values) {
    const std::optional<std::string> file_title = Utf8ToCp1251(title);
    if (!file_title) return std::nullopt;
    std::string text = *file_title + std::string(kLineEnd);
    for (const DeviceSettingsKey& entry : keys) {
        const std::optional<std::string> key = Utf8ToCp1251(entry.key);
        const std::optional<std::string> comment = Utf8ToCp1251(entry.comment);
        if (!key || !comment) return std::nullopt;
        text += PadRight(*key, kKeyWidth);
        text += kSeparator;
        text += PadLeft(std::to_string(values[entry.index]), kValueWidth);
        text += PadLeft(kCommentMarker, kMarkerWidth);
        text += *comment;
        text += kLineEnd;
    }
    return text;
}

bool SaveDeviceSettings(const std::filesystem::path& chosen, std::string_view title,
                        std::span<const DeviceSettingsKey> keys,
                        std::span<const std::uint16_t> values, const MessageSink& messages) {
    // An empty values span is refused even when the key table is empty too.
    if (values.empty() || !AllIndexesIn(keys, values.size())) {
        messages("Настройки не определены", kCaptionMessage, MessageButtons::kOk);
        return false;
    }
    // Composed first: a text that cannot be converted is not worth the overwrite question.
    const std::optional<std::string> bytes = ComposeDeviceSettings(title, keys, values);
    if (!bytes) return Refuse(messages, kWriteFailed);
    const std::filesystem::path path = SettingsPath(chosen);
    std::error_code error;
    // exists with an error_code gives false when it cannot tell, so in that case the save goes on
    // without the overwrite question.
    if (std::filesystem::exists(path, error) &&
        messages("Файл с указанным именем уже существует\r\nЖелаете переписать", kCaptionMessage,
                 MessageButtons::kYesNo) != MessageAnswer::kYes) {
        return false;
    }
    const Result<void> saved = AtomicSave(path, *bytes);
    // On failure the message joins the write-failed text with the cause from the save's failure
    // code.
    return saved || Refuse(messages, WithSaveError(kWriteFailed, saved.failure().code));
}

// Lines without a key, unknown keys and indexes past target are skipped; the first out-of-range
// value ends the load, and target keeps whatever the earlier lines wrote.
bool ReadDeviceSettings(ByteSource& source, std::string_view title,
                        std::span<const DeviceSettingsKey> keys, std::span<std::uint16_t> target,
                        const MessageSink& messages) {
    const std::optional<std::string> file_title = Utf8ToCp1251(title);
    const std::optional<std::vector<std::string>> file_keys = FileKeys(keys);
    if (!file_title || !file_keys) return Refuse(messages, kReadFailed);
    LineReader lines(source);
    if (!lines.Next() || !SameTextCp1251(lines.Line().whole, *file_title)) {
        messages("Файл не содержит настроек прибора", kCaptionMessage, MessageButtons::kOk);
        return false;
    }

    while (lines.Next()) {
        const SplitResult& line = lines.Line();
        if (line.key.empty()) continue;
        const auto found =
            std::find_if(file_keys->begin(), file_keys->end(),
                         [&line](const std::string& key) { return SameTextCp1251(key, line.key); });
        if (found == file_keys->end()) continue;
        const DeviceSettingsKey& entry = keys[static_cast<std::size_t>(found - file_keys->begin())];
        if (entry.index >= target.size()) continue;

        std::int64_t value = 0;
        // A known key with an empty value writes 0 to its register, because value stays 0 and the
        // assignment below still runs.
        if (!line.value.empty() &&
            (!ParseDecimal(line.value, value) || value < kMinValue || value > kMaxValue)) {
            const std::optional<std::string> key = Cp1251ToUtf8(line.key);
            const std::optional<std::string> text = Cp1251ToUtf8(line.value);
            // Even the message naming the bad line needs its key and value turned back into UTF-8;
            // if that fails, only the generic read error is shown.
            if (!key || !text) return Refuse(messages, kReadFailed);
            return Refuse(messages, "Недопустимое значение параметра " + *key + "\r\n" + *text);
        }
        target[entry.index] = static_cast<std::uint16_t>(value);
    }
    // Reaching the end is success unless the line reader stopped on a read failure.
    return !lines.Failed() || Refuse(messages, kReadFailed);
}

bool LoadDeviceSettings(const std::filesystem::path& path, std::string_view title,
                        std::span<const DeviceSettingsKey> keys, std::span<std::uint16_t> target,
                        const MessageSink& messages) {
    FileSource source;
    if (!OpenSettingsFile(source, path, messages)) {
        messages("Ошибка открытия файла", kCaptionMessage, MessageButtons::kOk);
        return false;
    }
    return ReadDeviceSettings(source, title, keys, target, messages);
}

// Every line is checked against a copy of the target, so a file with any problem leaves target
// exactly as it was.
SettingsFileCheck ReadCompleteDeviceSettings(ByteSource& source, std::string_view title,
                                             std::span<const DeviceSettingsKey> keys,
                                             std::span<std::uint16_t> target) {
    const std::optional<std::string> file_title = Utf8ToCp1251(title);
    const std::optional<std::vector<std::string>> file_keys = FileKeys(keys);
    if (!file_title || !file_keys || !AllIndexesIn(keys, target.size())) {
        return Checked(SettingsFileStatus::kNoConverter);
    }
    std::array<char, kLineBufferSize> buffer{};
    const auto stored = [&buffer](const LineInfo& info) {
        return std::string_view(buffer.data(), info.stored);
    };
    FileCursor cursor;
    const LineInfo first = ReadLine(source, cursor, buffer);
    if (first.read_error) return Checked(SettingsFileStatus::kReadError);
    if (!SameTextCp1251(SplitLine(stored(first), first).whole, *file_title)) {
        return Checked(SettingsFileStatus::kNotSettings);
    }

    SettingsFileCheck check;
    // The copy starts from target, so registers no key names keep their values when the result is
    // copied back.
    std::vector<std::uint16_t> loaded(target.begin(), target.end());
    // Counts how often each table entry was seen; it feeds both the missing list and the
    // duplicated list.
    std::vector<std::size_t> seen(keys.size(), 0);
    for (std::size_t line = 1 + LineEnds(source, 0, cursor.next_line);;
         line += LineEnds(source, cursor.line_start, cursor.next_line)) {
        cursor.line_start = cursor.next_line;
        const LineInfo info = ReadLine(source, cursor, buffer);
        if (info.read_error) return Checked(SettingsFileStatus::kReadError);
        // A read that yields no bytes is the end of the file.
        if (info.length == 0) break;
        std::size_t entry = 0;
        std::int64_t value = 0;
        const std::optional<SettingsLineFault> fault =
            CheckLine(stored(info), info, SplitLine(stored(info), info), *file_keys, entry, value);
        if (fault) {
            check.unreadable.push_back({line, *fault});
        } else if (entry < keys.size()) {
            // A key seen three times is listed once, at its second sighting; the last value read
            // is the one kept in loaded.
            if (++seen[entry] == 2) check.duplicated.push_back(entry);
            loaded[keys[entry].index] = static_cast<std::uint16_t>(value);
        }
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (seen[i] == 0) check.missing.push_back(i);
    }
    // Otherwise the status stays kIncomplete and the three lists say why.
    if (check.missing.empty() && check.duplicated.empty() && check.unreadable.empty()) {
        std::copy(loaded.begin(), loaded.end(), target.begin());
        check.status = SettingsFileStatus::kComplete;
    }
    return check;
}

SettingsFileCheck LoadCompleteDeviceSettings(const std::filesystem::path& path,
                                             std::string_view title,
                                             std::span<const DeviceSettingsKey> keys,
                                             std::span<std::uint16_t> target) {
    FileSource source;
    // A file that cannot be opened is reported as its own status, with no lists filled in.
    if (!source.Open(path)) return Checked(SettingsFileStatus::kCannotOpen);
    return ReadCompleteDeviceSettings(source, title, keys, target);
}

}  // namespace veltrona
