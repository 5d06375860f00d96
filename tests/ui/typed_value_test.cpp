#include "ui/typed_value.h"

#include <gtest/gtest.h>

namespace veltrona {
namespace {

struct TypedCase {
    std::string_view text;
    unsigned decimals;
    FieldLimits limits;
    std::optional<std::int32_t> stored;
};

constexpr TypedCase kTypedCases[] = {
    // Exact digits where a double product falls just short; surplus digits dropped.
    {"16.40", 2, {0, 5000, 10}, 1640},
    {"2,30", 2, {0, 5000, 10}, 230},
    {"10.20", 2, {0, 5000, 10}, 1020},
    {"12,345", 2, {0, 9000, 100}, 1200},
    {"1.99999999999999999999", 2, {0, 5000, 1}, 199},
    {"12.7", 0, {0, 100, 1}, 12},
    // Limits, however many digits, and increment 0.
    {"99999999999", 2, {0, 3000, 10}, 3000},
    {"18446744073709551615", 0, {-5, 2147483647, 1}, 2147483647},
    {"5", 0, {-36, 0, 1}, 0},
    {"0,05", 2, {20, 100, 10}, 20},
    {"7", 0, {0, 100, 0}, 7},
    // No number counts as 0.
    {"1.2.5", 1, {300, 500, 10}, 300},
    {".", 1, {50, 100, 10}, 50},
    {",", 1, {-50, 100, 10}, 0},
    {"", 1, {50, 100, 10}, std::nullopt},
    // A negative value shown keeps its sign; the cut goes toward 0, the limits still hold.
    {"-52", 0, {-72, 0, 1}, -52},
    {"-5.0", 1, {-100, 100, 10}, -50},
    {"-7,5", 1, {-100, 100, 10}, -70},
    {"-0,5", 1, {-100, 100, 1}, -5},
    {"-52", 0, {-36, 0, 1}, -36},
    {"-5", 0, {0, 100, 1}, 0},
    {"-99999999999", 2, {-3000, 0, 10}, -3000},
    {"-18446744073709551615", 0, {-2147483647 - 1, 0, 1}, -2147483647 - 1},
    // A sign anywhere else, or twice, or alone, is no number.
    {"-", 0, {-50, 100, 10}, 0},
    {"--5", 0, {-50, 100, 1}, 0},
    {"5-", 0, {-50, 100, 1}, 0},
    {"-5-", 0, {-50, 100, 1}, 0},
};

TEST(TypedValue, StoredValues) {
    for (const TypedCase& c : kTypedCases) {
        EXPECT_EQ(TypedValue(c.text, c.decimals, c.limits), c.stored) << c.text;
    }
}

struct FilterCase {
    std::string_view text;
    unsigned decimals;
    bool accepted;
};

constexpr FilterCase kFilterCases[] = {
    {"0123456789", 0, true}, {"12,5", 1, true}, {"1.5", 2, true},
    {"", 0, true},           {"1.5", 0, false}, {"-5", 2, false},
    {"1a", 2, false},        {"Ё", 2, false},   {"١", 2, false},
};

TEST(TypedValue, TypingFilter) {
    for (const FilterCase& c : kFilterCases) {
        EXPECT_EQ(AcceptsTypedText(c.text, c.decimals), c.accepted) << c.text << " " << c.decimals;
    }
}

struct InsertCase {
    std::string_view text;
    bool at_start;
    unsigned decimals;
    bool accepted;
};

// A paste of a shown negative value passes at the start; the minus key never does.
constexpr InsertCase kInsertCases[] = {
    {"-52", true, 0, true},   {"-5,0", true, 1, true},  {"12", false, 0, true},
    {"-52", false, 0, false}, {"-", true, 0, false},    {"--5", true, 0, false},
    {"5-", true, 0, false},   {"-5.0", true, 0, false}, {"-1a", true, 2, false},
};

TEST(TypedValue, InsertFilter) {
    for (const InsertCase& c : kInsertCases) {
        EXPECT_EQ(AcceptsInsertedText(c.text, c.at_start, c.decimals), c.accepted)
            << c.text << " " << c.at_start << " " << c.decimals;
    }
}

}  // namespace
}  // namespace veltrona
