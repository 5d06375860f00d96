/*
 * Turns a binary firmware file into a device's image of 16-bit words and hands that image to the
 * install callback. LoadFirmwareFile picks the target by device entry and refuses hex files and
 * sizes that cannot be flashed. It then copies the file in 16-byte pieces into the working copy in
 * the given folder, unless the chosen file already is that copy, reopens the copy and passes it to
 * FillFirmwareImage. FillFirmwareImage packs byte pairs into words, builds the optional hex
 * listing and calls install only after every byte was read. Each failure is told through the sink,
 * and the caller gets a FirmwareLoad with loaded false.
 */
#include "files/firmware_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <new>
#include <system_error>

#include "files/save_error.h"
#include "link/boot_requests.h"

namespace veltrona {
namespace {

constexpr std::string_view kNoLoader = "Устройство не поддерживает\r\nработу с внешним загрузчиком";
constexpr std::string_view kHexRefused = "Формат не поддерживается";
constexpr std::string_view kOpenFlashFailed = "Ошибка открытия файла Flash";
constexpr std::string_view kOpenFailed = "Ошибка открытия файла";
constexpr std::string_view kNoMemory = "Память не выделена";
constexpr std::string_view kEmptyFile = "Файл прошивки пуст";
constexpr std::string_view kTooLarge = "Файл прошивки слишком велик";
constexpr std::string_view kReadFailed = "Ошибка чтения файла";
constexpr std::string_view kWriteFailed = "Ошибка записи файла";

// Bytes per copied piece and per listing line alike.
constexpr std::size_t kLineBytes = 16;
// A byte that cannot be read is tried this often before the load gives up.
constexpr int kReadTries = 3;

void Warn(const MessageSink& messages, std::string_view text) {
    if (messages) messages(text, kCaptionWarning, MessageButtons::kOk);
}

// Only a kError is retried: kByte and kEnd end the loop at once, so a short file gives kEnd after
// one try, and three failed reads in a row give kError.
ReadStatus ReadByte(ByteSource& source, std::uint64_t offset, std::uint8_t& byte) {
    ReadStatus status = ReadStatus::kError;
    for (int tries = 0; tries < kReadTries && status == ReadStatus::kError; ++tries) {
        status = source.ReadAt(offset, byte);
    }
    return status;
}

// Refuses what cannot become an image: nothing at all, or more program requests than the
// record counts.
bool SizeAccepted(std::uint64_t size, const FirmwareTarget& target, const MessageSink& messages) {
    if (size == 0) {
        Warn(messages, kEmptyFile);
        return false;
    }
    // Words and requests both round up: 5 bytes make 3 words; with a chunk of 120 the limit of
    // 0xFFFF requests allows 7,864,200 words, that is 15,728,400 bytes. The chunk must be nonzero
    // here; both callers check it before.
    const std::uint64_t words = (size + 1) / 2;
    if ((words + target.chunk - 1) / target.chunk > 0xFFFF) {
        Warn(messages, kTooLarge);
        return false;
    }
    return true;
}

// The firmware file byte for byte into the working copy.
bool CopyToWorkingCopy(ByteSource& firmware, std::uint64_t size, std::FILE* copy,
                       const MessageSink& messages) {
    std::array<std::uint8_t, kLineBytes> piece{};
    // The last piece is short: 37 bytes go out as 16, 16 and 5.
    for (std::uint64_t offset = 0; offset < size; offset += kLineBytes) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kLineBytes, size - offset));
        for (std::size_t i = 0; i < count; ++i) {
            // kEnd is a failure too, so a file that turns out shorter than the size asked for
            // stops the copy.
            if (ReadByte(firmware, offset + i, piece[i]) != ReadStatus::kByte) {
                Warn(messages, kReadFailed);
                return false;
            }
        }
        if (std::fwrite(piece.data(), 1, count, copy) != count) {
            Warn(messages, WithSaveError(kWriteFailed, errno));
            return false;
        }
    }
    // Flushing makes a write error held in the stdio buffer show here, with its errno, rather than
    // only at fclose.
    if (std::fflush(copy) != 0) {
        Warn(messages, WithSaveError(kWriteFailed, errno));
        return false;
    }
    return true;
}

// The error_code form returns false instead of throwing, so a working copy that does not exist yet
// simply counts as a different file.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

}  // namespace

// The extension is lower-cased first, so "FW.HEX" is hex; any other extension, or none at all,
// means binary.
std::uint16_t FirmwareFormatOf(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".hex" ? kFirmwareHex : kFirmwareBinary;
}

FirmwareLoad FillFirmwareImage(const FirmwareInstall& install, const FirmwareTarget& target,
                               ByteSource& copy, std::uint64_t size, const MessageSink& messages,
                               FirmwareListing listing_wanted) {
    FirmwareLoad out;
    // Checked again here because this function is public and SizeAccepted divides by the chunk.
    if (target.chunk == 0) {
        Warn(messages, kNoLoader);
        return out;
    }
    if (!SizeAccepted(size, target, messages)) return out;
    std::vector<std::uint16_t> image;
    try {
        // One word per two bytes, rounded up, all zero; the OR below depends on those zeros.
        image.assign(static_cast<std::size_t>((size + 1) / 2), 0);
    } catch (const std::bad_alloc&) {
        Warn(messages, kNoMemory);
        return out;
    }
    const bool dump = listing_wanted == FirmwareListing::kBuild;
    std::vector<std::string> listing;
    std::array<std::uint8_t, kLineBytes> line{};
    for (std::uint64_t offset = 0; offset < size; offset += kLineBytes) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kLineBytes, size - offset));
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t at = offset + i;
            // The copy ending before its size means another program changed it under us.
            if (ReadByte(copy, at, line[i]) != ReadStatus::kByte) {
                Warn(messages, kReadFailed);
                return out;
            }
            // Even offsets fill the low byte and odd ones the high byte: bytes 0x34, 0x12 make the
            // word 0x1234, and an odd size leaves the last word's high byte 0.
            image[at / 2] |= static_cast<std::uint16_t>(line[i] << (at % 2 * 8));
        }
        // Listing addresses are file offsets from 0, not flash addresses.
        if (dump)
            listing.push_back(
                HexDumpLine(static_cast<std::uint32_t>(offset), {line.data(), count}));
    }
    // The read that meets the end of a file of whole lines still gives its address.
    if (dump && size % kLineBytes == 0)
        listing.push_back(HexDumpLine(static_cast<std::uint32_t>(size), {}));

    // The listing moves into the result only once install accepts the image, so a refused image
    // returns no listing; a refusal is told as missing memory.
    if (!install(FirmwareImage{target.base, target.chunk, std::move(image)})) {
        Warn(messages, kNoMemory);
        return out;
    }
    out.loaded = true;
    out.listing = std::move(listing);
    return out;
}

FirmwareLoad LoadFirmwareFile(const FirmwareInstall& install, std::size_t entry,
                              const std::filesystem::path& file, std::uint16_t format,
                              const std::filesystem::path& folder, const MessageSink& messages,
                              FirmwareListing listing) {
    // An entry past the table gets a zero target and is refused like entry 0, whose chunk is 0.
    const FirmwareTarget target =
        entry < std::size(kFirmwareTargets) ? kFirmwareTargets[entry] : FirmwareTarget{};
    if (target.chunk == 0) {
        Warn(messages, kNoLoader);
        return {};
    }
    if (format == kFirmwareHex) {
        Warn(messages, kHexRefused);
        return {};
    }
    FileSource firmware;
    if (!firmware.Open(file)) {
        // An open failure shows two boxes: first one with an empty caption, then the warning.
        if (messages) messages(kOpenFlashFailed, "", MessageButtons::kOk);
        Warn(messages, kOpenFailed);
        return {};
    }
    std::error_code error;
    // A size that cannot be read ends the load without a message.
    const std::uint64_t size = std::filesystem::file_size(file, error);
    if (error || !SizeAccepted(size, target, messages)) return {};

    const std::filesystem::path copy_path = folder / kWorkingCopyName;
    FirmwareLoad out;
    // The working copy itself is read as it is: emptying it first would lose the firmware.
    if (SameFile(file, copy_path)) {
        out = FillFirmwareImage(install, target, firmware, size, messages, listing);
    } else {
        // "wb" empties an existing working copy, which is why the SameFile check has to come
        // first.
        std::FILE* copy = std::fopen(copy_path.c_str(), "wb");
        if (copy == nullptr) {
            Warn(messages, WithSaveError(kOpenFailed, errno));
            return {};
        }
        bool copied = CopyToWorkingCopy(firmware, size, copy, messages);
        // A network file system may report a failed write only at the close.
        if (std::fclose(copy) != 0 && copied) {
            Warn(messages, WithSaveError(kWriteFailed, errno));
            copied = false;
        }
        // Either failure has already been told, so the load just ends.
        if (!copied) return {};
        FileSource written;
        // The image is read back from the copy on disk, not from the chosen file.
        if (!written.Open(copy_path)) {
            Warn(messages, kOpenFailed);
            return {};
        }
        out = FillFirmwareImage(install, target, written, size, messages, listing);
    }
    // Only the name without its folder, and only after a complete load.
    if (out.loaded) out.file_name = file.filename().string();
    return out;
}

}  // namespace veltrona
