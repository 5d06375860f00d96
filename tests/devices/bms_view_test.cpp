// BMS view record: reported registers by storage code into the block sets, the value column's
// texts, and availability.

#include "devices/bms/bms_view.h"
#include "devices/bms/bms_journal.h"

#include <gtest/gtest.h>

#include <vector>

#include "devices/bus_devices.h"
#include "link/value_format.h"

namespace veltrona {
namespace {

// Each test starts from a device list holding the BMS model at kBmsIndex and an empty view. The
// view changes only through TakeReceivedValues, so a test sees exactly what the reports it feeds
// carry.
class BmsViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(CreateBmsModel(list, 4));
        model = list.At(kBmsIndex);
    }

    // A read reply of the words from start, as the parser stores it, taken into the view.
    void Receive(std::uint16_t start, const std::vector<std::uint16_t>& words) {
        // The dereference assumes start falls inside a mapped block. The words go straight into
        // values_read at the located index, with no frame parsing. The transaction fields set
        // below are what make them count as read.
        const auto where = BmsLocate(start);
        model->current_block = where->block;
        RegisterBlock& block = model->blocks[where->block];
        for (std::size_t k = 0; k < words.size(); ++k)
            block.values_read[where->index + k] = words[k];
        // ReportOf describes the transaction as it stands, so start and count must match the words
        // just stored. A register put into values_read outside such a transaction, as on the first
        // line of the first test, never reaches the view.
        model->transaction.operation = kOpRead;
        model->transaction.start = start;
        model->transaction.count = static_cast<std::uint16_t>(words.size());
        TakeReceivedValues(Report(TransactionOutcome::kReply), view);
    }

    // The report of the model's read as it stands.
    TransactionReport Report(TransactionOutcome outcome) {
        // Every report names kBmsIndex, the slot that SetUp checked holds the model.
        return ReportOf(kBmsIndex, *model, outcome, true);
    }

    DeviceList list;
    DeviceModel* model = nullptr;
    BmsView view;
};

TEST_F(BmsViewTest, FreshRegistersGoIntoTheirBlockSetsAndShowByDescriptor) {
    // Index 2 is set directly without any read covering it. The check that status[2] stays 0 shows
    // the view takes only registers inside a reported transaction.
    model->blocks[kBmsBlockStatus].values_read[2] = 16;  // read, but not fresh
    Receive(0x0008, {0xFFFF, 0x0001, 0xFFFF, 0xFFFF});
    // The 75 words from 0x00AF end at 0x00F9, which is index 199 of the cell block. Its 3174 is
    // shown with three decimals as "3.174".
    std::vector<std::uint16_t> cells(75, 3100);
    cells.back() = 3174;
    Receive(0x00AF, cells);  // cell 199 comes in the second request
    // The last journal record, 767, starts at 0x7400 + 3068. Its first two words form the pair
    // 0x259E9D80, which is 631152000.
    Receive(0x7400 + 4 * 767, {0x9D80, 0x259E, 15, 7});
    Receive(0x0006, {0x0203, 0x0001});
    Receive(0x001E, {0xFFFF, 90});
    EXPECT_EQ(view.status[2], 0);
    struct Case {
        std::uint16_t block;
        std::size_t index;
        std::string text;
    };
    // A pair's lower half shows an empty text, and the upper half shows the whole value. For
    // 0x0001FFFF that is 131071, shown as "131.071"; for 0xFFFFFFFF it is -1, shown as "-0.001".
    // Index 3072 lies past the last record, so it has no descriptor and gets an empty string. At
    // index 30, 0xFFFF shows a dash, while 90 at index 31 shows as a number.
    const Case cases[] = {
        {kBmsBlockStatus, 8, ""},        {kBmsBlockStatus, 9, "131.071"},
        {kBmsBlockStatus, 11, "-0.001"}, {kBmsBlockCellVoltage, 199, "3.174"},
        {kBmsBlockJournal, 3068, ""},    {kBmsBlockJournal, 3069, "631152000"},
        {kBmsBlockJournal, 3072, ""},    {kBmsBlockStatus, 7, "1.2.3"},
        {kBmsBlockStatus, 30, "—"},      {kBmsBlockStatus, 31, "90"},
    };
    for (const Case& c : cases) {
        const RegisterDescriptor* descriptor = BmsDescriptor(c.block, c.index);
        // Status texts come from BmsStatusText over the whole view. Any other block is formatted
        // from its received set through the block's descriptor.
        const std::string text =
            c.block == kBmsBlockStatus ? BmsStatusText(view, c.index, '.')
            : descriptor != nullptr
                ? FormatRegister(*descriptor, ReceivedSet(view, c.block), c.index, '.')
                : std::string();
        EXPECT_EQ(text, c.text) << c.block << ' ' << c.index;
    }
}

// A miss short of the unreachable mark changes nothing; the mark stops the copying.
TEST_F(BmsViewTest, NotAvailableFollowsTheUnreachableMark) {
    MarkBmsPortOpened(view);
    // One failure is not enough to set the unreachable bit, yet not_available still holds from the
    // port opening.
    model->failures = 1;
    TakeReceivedValues(Report(TransactionOutcome::kNoReply), view);
    EXPECT_TRUE(view.not_available) << "absent since the port opened";
    model->failures = 0;
    Receive(0x6800, {4, 4, 0});
    EXPECT_FALSE(view.not_available);
    // availability_changed is 1 only for the take in which not_available flips.
    EXPECT_EQ(view.availability_changed, 1);
    model->failures = 1;
    TakeReceivedValues(Report(TransactionOutcome::kNoReply), view);
    EXPECT_FALSE(view.not_available);
    // The unreachable bit stays set for the rest of the test, and Receive does not clear it.
    model->transaction.state |= kStateUnreachable;
    Receive(0x6800, {9, 9, 9});
    EXPECT_TRUE(view.not_available);
    EXPECT_EQ(view.availability_changed, 1);
    // The nines of the unreachable reply were not copied, so link[0] keeps the 4 from the earlier
    // answered read.
    EXPECT_EQ(view.link[0], 4);
}

// The count goes by the highest record answered and never back when a read starts over.
TEST_F(BmsViewTest, JournalRecordsCountTheAnsweredReads) {
    const struct {
        std::size_t record, count;
        bool answered;
    } reads[] = {{0, 1, true}, {1, 1, false}, {1, 2, true},    {5, 6, true},
                 {0, 6, true}, {7, 6, false}, {767, 768, true}};
    for (const auto& r : reads) {
        const auto start = static_cast<std::uint16_t>(0x7400 + 4 * r.record);
        if (r.answered) {
            Receive(start, {1, 2, 3, 4});
        } else {
            // A miss changes only start, so the rest of the transaction is left from the read
            // before it.
            model->transaction.start = start;
            TakeReceivedValues(Report(TransactionOutcome::kNoReply), view);
        }
        EXPECT_EQ(view.journal_records, r.count) << r.record;
    }
}

TEST(BmsJournalTest, UsedRecordsOfTheReadPartComeNewestFirstWithTheirFlagNames) {
    std::vector<std::uint16_t> journal(kBmsJournalRecords * kBmsRecordRegisters, 0);
    const auto put = [&journal](std::size_t k, std::uint32_t time, std::uint16_t code,
                                std::uint16_t cell) {
        // A record is four words: time low word, time high word, alarm code and cell.
        journal[4 * k] = static_cast<std::uint16_t>(time);
        journal[4 * k + 1] = static_cast<std::uint16_t>(time >> 16);
        journal[4 * k + 2] = code;
        journal[4 * k + 3] = cell;
    };
    put(0, 0x0001'0000, 1, 3);  // COV of cell 3
    put(2, 0x0002'0001, 20, 0);
    put(3, 0x0001'0000, 21, 0);  // same time as record 0: the later record first
    put(5, 0x0003'0000, 16, 0);  // not read yet
    // Only the first 4 records count as read, so record 5 drops out. Record 1 is all zeros and is
    // left out as unused. The rest sort by time, newest first; on equal times the higher record
    // number comes first.
    const std::vector<BmsJournalRecord> list = BmsJournalRecords(journal, 4);
    const std::vector<BmsJournalRecord> expected = {
        {2, 0x0002'0001, 20, 0}, {3, 0x0001'0000, 21, 0}, {0, 0x0001'0000, 1, 3}};
    EXPECT_EQ(list, expected);
    EXPECT_EQ(BmsAlarmFlagName(1), "COV");
    EXPECT_EQ(BmsAlarmFlagName(20), "DCNT");
    EXPECT_EQ(BmsAlarmFlagName(21), "");
    EXPECT_EQ(BmsAlarmFlagName(0), "");
    // The clock counts seconds from 01.01.2000 00:00:00. Here 86400 is one day, and 3661 is 1 h 1
    // min 1 s.
    EXPECT_EQ(FormatBmsClock(86400 + 3661), "02.01.2000 01:01:01");

    const std::vector<BmsJournalRow> rows = BmsJournalRows(list);
    // The time 0x00020001 is 131073 s, which is one day plus 44673 s, or 12:24:33. A known flag
    // name is added in parentheses after the code. Cell 0 shows as "АБ".
    EXPECT_EQ(BmsJournalCsv(rows),
              "№,Дата и время,Тип аварии,Элемент\n"
              "2,02.01.2000 12:24:33,20 (DCNT),АБ\n"
              "3,01.01.2000 18:12:16,21,АБ\n"
              "0,01.01.2000 18:12:16,1 (COV),3\n");
    EXPECT_EQ(BmsJournalCsv({}), "№,Дата и время,Тип аварии,Элемент\n");
    EXPECT_EQ(BmsJournalProgress(4), "Прочитано записей: 4 из 768");
    // Once every record has been read, the progress text is empty.
    EXPECT_EQ(BmsJournalProgress(kBmsJournalRecords), "");
}

}  // namespace
}  // namespace veltrona
