#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrona {

// Range and step of a numeric settings field, in register units.
struct FieldLimits {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t increment = 1;
};

// What typing may put into a field: digits, and ',' or '.' when its register has decimals. The
// minus key never: negative values are reached with the arrows.
bool AcceptsTypedCharacter(char32_t character, unsigned decimals);
// A text pasted or typed, UTF-8, passes when every character does.
bool AcceptsTypedText(std::string_view text, unsigned decimals);
// What an edit inserts: as AcceptsTypedText, except that a paste landing at the start of the
// field may bring a leading '-', as a negative value the field shows does. A lone '-' is a key.
bool AcceptsInsertedText(std::string_view text, bool at_start, unsigned decimals);

// The value Enter stores for a typed text: nullopt for an empty text (the caller says "Нет
// данных"). A leading '-' keeps the sign of a negative value the field showed; the last ',' or
// '.' separates the fraction; a text that is no number counts as 0.
// The decimal digits are taken exactly (surplus fraction digits dropped, no binary rounding),
// a value beyond the range is limited before it could overflow, then the value is cut toward 0
// to a whole multiple of the increment (skipped for increment 0) and limited to the range.
std::optional<std::int32_t> TypedValue(std::string_view text, unsigned decimals,
                                       const FieldLimits& limits);

}  // namespace veltrona
