/*
 * Turns what a user typed, or a value of another kind, into the value a column stores. A value
 * that does not fit is refused with a numbered Spanish EngineError that quotes it and names the
 * column. convertText reads trimmed text by the column's kind (number, yes/no, date) but keeps a
 * text column's text exactly as typed. convertValue sends strings to convertText and handles nulls
 * and values that already have a type. convertDate checks that a day exists before storing it as
 * ISO text, and counter columns are refused through every path.
 */
#include "engine/convert.h"

#include <cmath>
#include <string_view>

#include "engine/engine_error.h"
#include "engine/value_text.h"

namespace engine {

namespace {

// A value as a message quotes it: a long one is cut after 40 characters, so the message stays readable.
// Bytes that are not UTF-8 are cut at the most 40 characters can take, 160 bytes.
std::string quoted(const std::string &text) {
    // Example: 50 ASCII characters stop the loop at the 41st character's lead byte, so end is 40
    // and an ellipsis marks the cut; a text of exactly 40 characters ends at its own size, with no
    // ellipsis.
    constexpr size_t kShown = 40;
    size_t end = 0;
    for (size_t characters = 0; end < text.size() && end < kShown * 4; ++end)
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && characters++ == kShown)
            break;
    return "'" + text.substr(0, end) + (end < text.size() ? "…'" : "'");
}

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
    size_t count = 0;
    // Counts every byte that is not a continuation byte: 'año' is 4 bytes and 3 characters.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

[[noreturn]] void refuseCounter(const ColumnSpec &column) {
    throw EngineError(err::kCannotUpdateField,
                      "El campo '" + column.name +
                          "' es un contador: lo asigna la base de datos y no se puede cambiar.");
}

Value noValue(const ColumnSpec &column) {
    if (!column.nullable)
        throw EngineError(err::kRequired, "El campo '" + column.name + "' necesita un valor.");
    return std::monostate{};
}

// A whole-number column refuses decimals itself, so the refusal names the column on either backend.
Value checkedNumber(const ColumnSpec &column, const Value &number, const std::string &text) {
    if (const auto *real = std::get_if<double>(&number); real && column.wholeNumber) {
        // Doubles hold every whole number exactly up to 2^53 (about 9.007e15), so staying under
        // 9e15 keeps the cast exact; 12.0 becomes 12, while 12.5 and NaN are refused.
        if (*real != std::trunc(*real) || std::fabs(*real) > 9.0e15)
            throw EngineError(err::kConversion, "El valor " + quoted(text) + " no sirve para el campo '" +
                                                    column.name + "', que solo admite números enteros.");
        return static_cast<std::int64_t>(*real);
    }
    // Whole numbers, and decimals for columns that take them, pass unchanged.
    return number;
}

Value checkedText(const ColumnSpec &column, const std::string &text) {
    // A maxLength of zero or less sets no limit; the limit counts characters, not bytes.
    if (column.maxLength > 0 && characterCount(text) > static_cast<size_t>(column.maxLength))
        throw EngineError(err::kFieldTooSmall,
                          "El valor " + quoted(text) + " es demasiado largo para el campo '" + column.name +
                              "' (admite " + std::to_string(column.maxLength) + " caracteres como máximo).");
    return text;
}

} // namespace

Value convertText(const ColumnSpec &column, const std::string &text, EmptyText empty) {
    const std::string_view bare = trimmed(text);
    switch (column.kind) {
    case ColumnKind::Counter:
        refuseCounter(column);
    case ColumnKind::Text:
        // Only truly empty text counts as no value here; spaces are kept and stored untrimmed, and
        // in the other mode empty text is stored as an empty string.
        if (text.empty() && empty == EmptyText::NoValue)
            return noValue(column);
        return checkedText(column, text);
    case ColumnKind::Number:
        // A blank number in a nullable column is null; in a required column it goes on to
        // readNumber.
        if (bare.empty() && column.nullable)
            return std::monostate{};
        switch (const NumberReading number = readNumber(bare); number.problem) {
        case NumberProblem::None:
            // The original text, not the trimmed one, is passed on so that a refusal quotes what
            // the user typed.
            return checkedNumber(column, number.value, text);
        case NumberProblem::TooManyDigits:
            throw EngineError(err::kConversion, "El valor " + quoted(text) +
                                                    " tiene más cifras de las que el campo '" + column.name +
                                                    "' guarda exactamente (15 como máximo).");
        case NumberProblem::NotANumber:
            // Falls through to the general refusal below, which explains the expected number
            // format.
            break;
        }
        throw EngineError(err::kConversion, "El valor " + quoted(text) +
                                                " no es un número válido para el campo '" + column.name +
                                                "': los decimales van tras la coma y los miles pueden "
                                                "separarse con puntos (150.000 o 1.234,5).");
    case ColumnKind::YesNo:
        if (const auto yes = readYesNo(bare))
            return std::int64_t{*yes ? 1 : 0};
        throw EngineError(err::kConversion, "El valor " + quoted(text) +
                                                " no sirve para el campo de sí/no '" + column.name +
                                                "': escriba un número (0 es no, cualquier otro es sí).");
    case ColumnKind::Date:
        // A blank date, in either empty-text mode, is null or refused as required.
        if (bare.empty())
            return noValue(column);
        if (const auto day = readEngineDate(bare))
            return isoText(*day);
        throw EngineError(err::kConversion, "El valor " + quoted(text) +
                                                " no es una fecha válida para el campo '" + column.name +
                                                "' (escriba AAAA-MM-DD o d/m/aaaa).");
    }
    // Reached only for a kind outside the cases above.
    return std::monostate{};
}

Value convertValue(const ColumnSpec &column, const Value &value, EmptyText empty) {
    // Counters are refused before anything else, even when the value is null.
    if (column.kind == ColumnKind::Counter)
        refuseCounter(column);
    if (const auto *text = std::get_if<std::string>(&value))
        return convertText(column, *text, empty);
    // Null becomes no value whatever the column's kind, or kRequired when the column needs a
    // value.
    if (isNull(value))
        return noValue(column);
    switch (column.kind) {
    case ColumnKind::Text:
        return checkedText(column, valueText(value));
    case ColumnKind::Number:
        return checkedNumber(column, value, valueText(value));
    case ColumnKind::YesNo:
        return std::int64_t{isYes(value) ? 1 : 0};
    // Only date columns (or a kind not listed) reach this point: a value that is neither text nor
    // null is refused as no date.
    default:
        throw EngineError(err::kConversion, "El valor " + quoted(valueText(value)) +
                                                " no es una fecha válida para el campo '" + column.name +
                                                "'.");
    }
}

Value convertDate(const ColumnSpec &column, int year, int month, int day) {
    // Other kinds take the date as ISO text through convertValue, so a counter is refused there
    // and a number column reads the text as it would read typed text.
    if (column.kind != ColumnKind::Date && column.kind != ColumnKind::Text)
        return convertValue(column, isoText(year, month, day));
    // A nullopt day is refused as nonexistent; a text column still gets its length check on the
    // ISO text.
    const auto date = storableDay(year, month, day);
    if (!date)
        throw EngineError(err::kConversion, "La fecha " + isoText(year, month, day) + " no existe (campo '" +
                                                column.name + "').");
    return checkedText(column, isoText(*date));
}

} // namespace engine
