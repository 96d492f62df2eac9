/*
 * Converts a value handed over for a column into the Value the column stores, or throws
 * EngineError with a rule message or a Spanish text that names the column. convertText reads
 * strings by the column's kind, using the number, yes/no and date readers. convertValue sends
 * strings to convertText and checks every other value here. convertDate builds ISO text from year,
 * month and day and either checks it as a date or text column or passes it through convertValue.
 * Counter columns are refused before any reading.
 */
#include "engine/text/convert.h"

#include <cmath>
#include <string_view>

#include "engine/engine_error.h"
#include "engine/text/column_rules.h"
#include "engine/text/value_text.h"

namespace engine {

namespace {

// Only space, tab, CR and LF count as blanks; other whitespace stays in the text.
std::string_view trimmed(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Characters, as the database's length() counts them (UTF-8 code points).
size_t characterCount(const std::string &text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "Peña" (5 bytes, ñ
    // being two) counts 4.
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

[[noreturn]] void refuseCounter(const ColumnSpec &column) {
    throw EngineError(err::kCannotUpdateField, ruleMessage(ColumnRule::Counter, column.name));
}

Value noValue(const ColumnSpec &column) {
    // A column that may not stay empty refuses the missing value; any other gets the null
    // monostate.
    if (!column.nullable)
        throw EngineError(err::kRequired, ruleMessage(ColumnRule::Required, column.name));
    return std::monostate{};
}

// A whole-number column refuses decimals itself, so the refusal names the column on either backend.
Value checkedNumber(const ColumnSpec &column, const Value &number, const std::string &text) {
    // Only a double bound for a whole-number column is checked: 3.0 becomes the integer 3, while
    // 2.5 or any magnitude above 9.0e15 is refused; integers, texts and other values pass
    // unchanged.
    if (const auto *real = std::get_if<double>(&number); real && column.wholeNumber) {
        if (*real != std::trunc(*real) || std::fabs(*real) > 9.0e15)
            throw EngineError(err::kConversion, ruleMessage(ColumnRule::WholeNumber, column.name, &text));
        return static_cast<std::int64_t>(*real);
    }
    return number;
}

Value checkedText(const ColumnSpec &column, const std::string &text) {
    // A maxLength of zero or less means no limit; the limit counts characters, not bytes.
    if (column.maxLength > 0 && characterCount(text) > static_cast<size_t>(column.maxLength))
        throw EngineError(err::kFieldTooSmall,
                          ruleMessage(ColumnRule::TooLong, column.name, &text, column.maxLength));
    return text;
}

} // namespace

Value convertText(const ColumnSpec &column, const std::string &text, EmptyText empty) {
    // Text columns use the untrimmed text, so their spaces are kept; numbers, yes/no and dates
    // read the trimmed text.
    const std::string_view bare = trimmed(text);
    switch (column.kind) {
    case ColumnKind::Counter:
        // refuseCounter never returns, so control never falls through into the Text case.
        refuseCounter(column);
    case ColumnKind::Text:
        // Only a truly empty text counts here: " " is stored as given even with
        // EmptyText::NoValue.
        if (text.empty() && empty == EmptyText::NoValue)
            return noValue(column);
        return checkedText(column, text);
    case ColumnKind::Number:
        // In a column that may not stay empty, blank text goes on to readNumber, which reports
        // NotANumber, so the Number rule message is thrown.
        if (bare.empty() && column.nullable)
            return std::monostate{};
        switch (const NumberReading number = readNumber(bare); number.problem) {
        case NumberProblem::None:
            return checkedNumber(column, number.value, text);
        case NumberProblem::TooManyDigits:
            throw EngineError(err::kConversion, "El valor " + quotedValue(text) +
                                                    " tiene más cifras de las que el campo '" + column.name +
                                                    "' guarda exactamente (15 como máximo).");
        case NumberProblem::NotANumber:
            break;
        }
        throw EngineError(err::kConversion, ruleMessage(ColumnRule::Number, column.name, &text));
    case ColumnKind::YesNo:
        // Blank text is refused here, because readYesNo accepts neither an empty word nor an empty
        // number.
        if (const auto yes = readYesNo(bare))
            return std::int64_t{*yes ? 1 : 0};
        throw EngineError(err::kConversion, ruleMessage(ColumnRule::YesNo, column.name, &text));
    case ColumnKind::Date:
        if (bare.empty())
            return noValue(column);
        if (const auto day = readEngineDate(bare))
            return isoText(*day);
        throw EngineError(err::kConversion, ruleMessage(ColumnRule::Date, column.name, &text));
    }
    // Reached only for a kind outside the enumerators listed above.
    return std::monostate{};
}

Value convertValue(const ColumnSpec &column, const Value &value, EmptyText empty) {
    // Counters are refused before anything else, null values included.
    if (column.kind == ColumnKind::Counter)
        refuseCounter(column);
    // Strings go through the text rules, so trimming and the EmptyText choice apply to them as
    // well.
    if (const auto *text = std::get_if<std::string>(&value))
        return convertText(column, *text, empty);
    if (isNull(value))
        return noValue(column);
    switch (column.kind) {
    case ColumnKind::Text:
        return checkedText(column, valueText(value));
    case ColumnKind::Number:
        return checkedNumber(column, value, valueText(value));
    case ColumnKind::YesNo:
        return std::int64_t{isYes(value) ? 1 : 0};
    // Date columns, and any kind not listed, take only text or null, so a number here is refused.
    default:
        throw EngineError(err::kConversion, "El valor " + quotedValue(valueText(value)) +
                                                " no es una fecha válida para el campo '" + column.name +
                                                "'.");
    }
}

Value convertDate(const ColumnSpec &column, int year, int month, int day) {
    // Other kinds receive the ISO text through convertValue: a number column refuses "2024-03-07"
    // because readNumber stops at the '-', and a yes/no column refuses it too.
    if (column.kind != ColumnKind::Date && column.kind != ColumnKind::Text)
        return convertValue(column, isoText(year, month, day));
    // Years below 1 and days that do not exist are refused; a text column still gets the maxLength
    // check on the ISO text.
    const auto date = storableDay(year, month, day);
    if (!date)
        throw EngineError(err::kConversion, "La fecha " + isoText(year, month, day) + " no existe (campo '" +
                                                column.name + "').");
    return checkedText(column, isoText(*date));
}

} // namespace engine
