// The charger settings file against a golden file whose keys and comments were transcribed
// apart from the program's key table (tests/data/make_charger_settings_golden.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/running_program.h"
#include "devices/charger/charger_map.h"
#include "files/cp1251.h"
#include "files/device_settings_file.h"

namespace veltrona {
namespace {

// The file is read in binary so that CR LF and CP1251 bytes compare unchanged. A missing file
// gives an empty string, which fails the line count.
std::string GoldenBytes() {
    std::ifstream in(std::filesystem::path(BesideRunningProgram(VELTRONA_TESTS_DIR)) / "data" /
                         "charger_settings_golden.ini",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// CR LF terminated lines, shown in UTF-8.
std::vector<std::string> Lines(const std::string& cp1251) {
    std::vector<std::string> lines;
    // If the text does not convert, the raw bytes are shown instead. getline splits on LF only, so
    // each line keeps its CR.
    std::istringstream in(Cp1251ToUtf8(cp1251).value_or(cp1251));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ChargerSettingsGolden, FileMatchesTheTranscribedTable) {
    std::array<std::uint16_t, 256> values{};
    for (std::uint32_t i = 0; i < values.size(); ++i) {
        // The multiplier spreads the 16-bit values so that neighbouring registers differ; for
        // example i = 1 keeps the low half 0x79B1 = 31153.
        values[i] = static_cast<std::uint16_t>(i * 2654435761u);
    }
    // -24 is stored as its 16-bit two's complement, 65512.
    values[0x3D] = static_cast<std::uint16_t>(-24);  // stage 1 FTemp, a signed register

    const std::string golden = GoldenBytes();
    ASSERT_EQ(std::count(golden.begin(), golden.end(), '\n'), 257);

    const auto composed =
        ComposeDeviceSettings("НАСТРОЙКИ ПРИБОРА ТАРВОЛЕН", ChargerSettingsKeys(), values);
    ASSERT_TRUE(composed.has_value());
    if (*composed == golden) return;

    const auto want = Lines(golden);
    const auto got = Lines(*composed);
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "<none>";
        const std::string g = i < got.size() ? got[i] : "<none>";
        if (w != g) {
            FAIL() << "line " << i + 1 << "\n golden:   " << w << "\n composed: " << g;
        }
    }
    // This is reached when every line text matches, so the bytes differ only in what the split
    // hides, such as a missing final LF.
    FAIL() << "the files differ outside the line texts";
}

}  // namespace
}  // namespace veltrona
