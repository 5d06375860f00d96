#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "devices/bms/bms_map.h"
#include "devices/view_sets.h"
#include "link/device_model.h"
#include "link/transaction_outcome.h"
#include "link/transaction_report.h"

namespace veltrona {

// One slot per register of a block: a 32-bit pair fills the slots of both its registers, low
// half first.
template <std::uint16_t Block>
using BmsBlockSet = std::array<std::uint16_t, kBmsBlocks[Block].count>;

// The values last received from the BMS, block by block.
struct BmsView {
    BmsBlockSet<kBmsBlockStatus> status{};
    BmsBlockSet<kBmsBlockCellVoltage> cell_voltage{};
    BmsBlockSet<kBmsBlockCellTemperature> cell_temperature{};
    BmsBlockSet<kBmsBlockCellStatus> cell_status{};
    BmsBlockSet<kBmsBlockMode> mode{};
    BmsBlockSet<kBmsBlockOperating> operating{};
    BmsBlockSet<kBmsBlockProtection> protection{};
    BmsBlockSet<kBmsBlockLink> link{};
    BmsBlockSet<kBmsBlockJournal> journal{};
    // How many journal records, from record 0, have come in. The journal is read in record
    // order, so this is one past the highest record answered; it never goes down: after a turn
    // cut short the read starts over, and until it gets past the count again the records beyond
    // its point still hold what they had.
    std::size_t journal_records = 0;
    // Blocks, by bit, that a reply has brought registers of: until then a set holds no reading.
    std::uint16_t blocks_read = 0;
    // The last answer to a status read was an exception: the unit hears but does not answer
    // properly (another device at its address, say).
    bool refusing = false;
    bool not_available = false;
    std::uint8_t availability_changed = 0;
};

// Where the view's sets live; the window writes nothing to the BMS, so it has no written sets.
template <>
struct ViewSets<BmsView> {
    static constexpr ViewSet<BmsView> received[] = {
        {kBmsBlockStatus, SetAt<&BmsView::status>},
        {kBmsBlockCellVoltage, SetAt<&BmsView::cell_voltage>},
        {kBmsBlockCellTemperature, SetAt<&BmsView::cell_temperature>},
        {kBmsBlockCellStatus, SetAt<&BmsView::cell_status>},
        {kBmsBlockMode, SetAt<&BmsView::mode>},
        {kBmsBlockOperating, SetAt<&BmsView::operating>},
        {kBmsBlockProtection, SetAt<&BmsView::protection>},
        {kBmsBlockLink, SetAt<&BmsView::link>},
        {kBmsBlockJournal, SetAt<&BmsView::journal>},
    };
    [[nodiscard]] static std::optional<ViewRegister> Locate(std::uint16_t address);
};

// The status registers a window shows by their meaning rather than by their descriptor.
inline constexpr std::string_view kBmsStatusByMeaning[] = {"FrwVersion", "RunTimeEmpty",
                                                           "AverageTimeEmpty", "AverageTimeFull"};

// What a window shows for status register `index`: the firmware version as its bytes ("1.2.3"
// for 0x00010203), a time to empty or full of 65535 (not set) as "—", any other as
// its descriptor formats it. Display only: files and the register table keep the descriptor's
// text.
[[nodiscard]] std::string BmsStatusText(const BmsView& view, std::size_t index, char separator);

// The port has opened: not available until the first answered read, and refusing nothing yet.
void MarkBmsPortOpened(BmsView& view);

// After every read transaction of the BMS, answered or not. The not-available flag follows
// the unreachable mark, but only an answered transaction clears it; while the BMS is
// unreachable nothing is copied. Otherwise the registers of a clean reply go into the set of
// its block (a pair by its upper register), the block counts as read, and a journal read
// advances the journal's record count.
void TakeReceivedValues(const TransactionReport& report, BmsView& view);

// After an answered read: a status read answered by an exception marks the view refusing, one
// answered with values clears the mark.
void FollowBmsAnswer(const TransactionReport& report, BmsView& view);

}  // namespace veltrona
