/*
 * Tests loading a firmware file into the inverter DeviceModel built in SetUp. LoadFirmwareFile
 * checks the target entry and the format, copies the chosen file to a working copy in the given
 * folder, and hands an image of 16-bit words to the install callback. That callback stores the
 * image in the model's boot record with its base, chunk, length and request count.
 * LoadFirmwareFile also returns a hex listing and the file name, and FillFirmwareImage builds the
 * image from a source of given length. Every refusal reports through the MessageSink and leaves
 * the previously installed image in place.
 */
#include "files/firmware_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "devices/inverter/inverter_blocks.h"
#include "link/boot_requests.h"

namespace veltrona {
namespace {

namespace fs = std::filesystem;

struct Said {
    std::string text;
    std::string caption;
};

class FirmwareFile : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("veltrona-firmware-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        model_ = BuildDeviceModel(kInverterLayout, 3, true);
        ASSERT_NE(model_, nullptr);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The stream closes at the end of the statement, so the file is complete before its path is
    // used.
    fs::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // The bytes run first, first + 1, and so on, wrapping at 256.
    static std::vector<std::uint8_t> Counting(std::size_t size, std::uint8_t first = 0) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(first + i);
        return bytes;
    }
    // Keeps the text and caption of every message and always answers kOk.
    MessageSink Sink() {
        return [this](std::string_view text, std::string_view caption, MessageButtons) {
            said_.push_back({std::string(text), std::string(caption)});
            return MessageAnswer::kOk;
        };
    }
    FirmwareInstall Install() {
        return [this](FirmwareImage image) { return InstallFirmware(*model_, std::move(image)); };
    }
    // Entry 1 with the binary format is the combination that loads.
    FirmwareLoad Load(const fs::path& file, std::size_t entry = 1,
                      std::uint16_t format = kFirmwareBinary) {
        return LoadFirmwareFile(Install(), entry, file, format, folder_, Sink());
    }
    // A first image that every refused load must leave in place.
    void LoadFirst() {
        // {0x11, 0x22, 0x33} packs low byte first into 0x2211 and 0x0033, with the odd last byte
        // getting a zero high half; those 2 words fit in one request.
        ASSERT_TRUE(Load(Write("first.bin", {0x11, 0x22, 0x33})).loaded);
        said_.clear();
    }
    void ExpectFirstKept() {
        EXPECT_EQ(model_->boot->image, (std::vector<std::uint16_t>{0x2211, 0x0033}));
        EXPECT_EQ(model_->boot->program_length, 2u);
        EXPECT_EQ(model_->boot->program_requests, 1);
    }
    std::string WorkingCopy() {
        std::ifstream in(folder_ / kWorkingCopyName, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path folder_;
    std::unique_ptr<DeviceModel> model_;
    std::vector<Said> said_;
};

TEST_F(FirmwareFile, ImageAndListingFollowTheFileSize) {
    struct Case {
        std::size_t size;
        std::size_t lines;
        std::string last_line;
    };
    // Each listing line is an eight-digit hex offset and two spaces, then up to 16 bytes, each as
    // two hex digits and a space. A size that is a multiple of 16 still ends with a line holding
    // only the next offset, so 32 bytes give 3 lines and 16 bytes give 2.
    const Case cases[] = {
        {33, 3, "00000020  20 "}, {32, 3, "00000020  "},       {1, 1, "00000000  00 "},
        {16, 2, "00000010  "},    {18, 2, "00000010  10 11 "},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes = Counting(c.size);
        const FirmwareLoad load = Load(Write("image.bin", bytes));
        ASSERT_TRUE(load.loaded) << c.size;
        EXPECT_EQ(load.file_name, "image.bin");
        ASSERT_EQ(load.listing.size(), c.lines) << c.size;
        EXPECT_EQ(load.listing.back(), c.last_line) << c.size;
        const BootRecord& r = *model_->boot;
        ASSERT_EQ(r.image.size(), (c.size + 1) / 2) << c.size;
        for (std::size_t i = 0; i < c.size; ++i)
            ASSERT_EQ(r.image[i / 2] >> (i % 2 * 8) & 0xFF, bytes[i]) << c.size << " " << i;
        if (c.size % 2 != 0) {
            EXPECT_EQ(r.image.back() >> 8, 0);
        }
        // Entry 1 places the image at 0x08004000 in chunks of 120 words.
        EXPECT_EQ(r.program_base, 0x08004000u);
        EXPECT_EQ(r.program_chunk, 120);
        EXPECT_EQ(WorkingCopy(), std::string(bytes.begin(), bytes.end()));
    }
    EXPECT_TRUE(said_.empty());
}

TEST_F(FirmwareFile, RefusedLoadsKeepThePreviousImage) {
    struct Case {
        const char* what;
        std::function<FirmwareLoad()> load;
        std::vector<std::string> texts;
    };
    const fs::path good = Write("good.bin", Counting(40));
    const fs::path empty = Write("empty.bin", {});
    // More than 65535 requests of 120 words; sparse, so nothing is written.
    const fs::path huge = folder_ / "huge.bin";
    { std::ofstream(huge, std::ios::binary); }
    // 65535 × 240 bytes fill exactly 65535 requests of 120 two-byte words, so one byte more would
    // need request 65536.
    fs::resize_file(huge, 65535u * 240u + 1u);
    const Case cases[] = {
        {"charger",
         [&] { return Load(good, 0); },
         {"Устройство не поддерживает\r\nработу с внешним загрузчиком"}},
        {"hex", [&] { return Load(good, 1, kFirmwareHex); }, {"Формат не поддерживается"}},
        {"missing",
         [&] { return Load(folder_ / "none.bin"); },
         {"Ошибка открытия файла Flash", "Ошибка открытия файла"}},
        {"empty", [&] { return Load(empty); }, {"Файл прошивки пуст"}},
        {"huge", [&] { return Load(huge); }, {"Файл прошивки слишком велик"}},
        {"no working copy",
         [&] {
             // The folder for the working copy does not exist, so the copy cannot be made.
             return LoadFirmwareFile(Install(), 1, good, kFirmwareBinary, folder_ / "gone", Sink());
         },
         {"Ошибка открытия файла\r\nПапка не существует"}},
    };
    // The first image is loaded before the cases, so each refusal has to keep it.
    LoadFirst();
    for (const Case& c : cases) {
        said_.clear();
        const FirmwareLoad load = c.load();
        EXPECT_FALSE(load.loaded) << c.what;
        EXPECT_TRUE(load.listing.empty()) << c.what;
        EXPECT_TRUE(load.file_name.empty()) << c.what;
        ExpectFirstKept();
        ASSERT_EQ(said_.size(), c.texts.size()) << c.what;
        for (std::size_t i = 0; i < said_.size(); ++i) {
            EXPECT_EQ(said_[i].text, c.texts[i]) << c.what;
            // The messages come in order, and only the last one carries a caption.
            const bool last = i + 1 == said_.size();
            EXPECT_EQ(said_[i].caption, last ? "Предупреждение" : "") << c.what;
        }
    }
}

TEST_F(FirmwareFile, WorkingCopyChosenItselfIsReadAsItIs) {
    const std::vector<std::uint8_t> bytes = Counting(21, 7);
    const fs::path copy = Write(std::string(kWorkingCopyName), bytes);
    // When the chosen file is the working copy itself, it is read as it is: 21 bytes starting at 7
    // give 11 words, the first of them 0x0807.
    const FirmwareLoad load = Load(copy);
    ASSERT_TRUE(load.loaded);
    EXPECT_EQ(load.file_name, kWorkingCopyName);
    EXPECT_EQ(model_->boot->image.size(), 11u);
    EXPECT_EQ(model_->boot->image[0], 0x0807);
    EXPECT_EQ(WorkingCopy(), std::string(bytes.begin(), bytes.end()));
}

TEST_F(FirmwareFile, CopyEndingEarlyOrNoMemoryKeepsThePreviousImage) {
    LoadFirst();
    const std::vector<std::uint8_t> bytes = Counting(20);
    MemorySource short_copy{std::span<const std::uint8_t>(bytes)};
    // The source holds 20 bytes but 21 are asked for, so the read ends early.
    FirmwareLoad load = FillFirmwareImage(Install(), kFirmwareTargets[1], short_copy, 21, Sink());
    EXPECT_FALSE(load.loaded);
    ExpectFirstKept();
    ASSERT_EQ(said_.size(), 1u);
    EXPECT_EQ(said_[0].text, "Ошибка чтения файла");

    // A chunk the record refuses stands for an image it cannot get.
    MemorySource copy{std::span<const std::uint8_t>(bytes)};
    load = FillFirmwareImage(Install(), FirmwareTarget{0x08004000, 124}, copy, 20, Sink());
    EXPECT_FALSE(load.loaded);
    ExpectFirstKept();
    ASSERT_EQ(said_.size(), 2u);
    EXPECT_EQ(said_[1].text, "Память не выделена");

    MemorySource whole{std::span<const std::uint8_t>(bytes)};
    // With 20 bytes asked from a 20-byte source and entry 1's target, the install takes the image
    // as 10 words.
    load = FillFirmwareImage(Install(), kFirmwareTargets[1], whole, 20, Sink());
    EXPECT_TRUE(load.loaded);
    EXPECT_EQ(model_->boot->image.size(), 10u);
}

}  // namespace
}  // namespace veltrona
