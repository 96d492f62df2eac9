#include "engine/convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "engine/engine_error.h"

namespace engine {

namespace {

// A value as a message quotes it: a long one is cut after 40 characters, so the message stays readable.
// Bytes that are not UTF-8 are cut at the most 40 characters can take, 160 bytes.
std::string quoted(const std::string &text) {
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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Characters, as the database's length() counts them (UTF-8 code points).
size_t characterCount(const std::string &text) {
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

// A number as a Spanish user writes it: an optional sign, digits with a decimal comma, thousands dots
// in groups of three before it ("150.000", "1.234.567", "1.234,5"), and an optional exponent. A lone
// dot not followed by exactly three digits is a decimal point, as other programs write it ("1.5",
// "150000.75"). What could be read both ways ("1234.567", "0.500", "1.234.5") is refused, not guessed:
// storing 150 for an appraisal typed as 150.000 would lose the value without a word.
enum class NumberProblem { None, NotANumber, TooManyDigits };

struct ParsedNumber {
    Value value;
    NumberProblem problem = NumberProblem::None;
};

bool allDigits(std::string_view text) {
    for (char c : text)
        if (!isDigit(c))
            return false;
    return true;
}

// "1.234.567": a first group of one to three digits not starting with 0, then groups of three.
bool isGrouped(std::string_view whole) {
    const size_t firstDot = whole.find('.');
    if (firstDot == 0 || firstDot > 3 || whole[0] == '0')
        return false;
    for (size_t i = 0; i < whole.size(); ++i) {
        const bool dotHere = i >= firstDot && (i - firstDot) % 4 == 0;
        if (dotHere ? whole[i] != '.' : !isDigit(whole[i]))
            return false;
    }
    return (whole.size() - firstDot) % 4 == 0;
}

// The whole and fraction digits of a mantissa of digits, dots and commas; nullopt if malformed.
std::optional<std::pair<std::string, std::string>> splitMantissa(std::string_view mantissa) {
    const size_t comma = mantissa.find(',');
    if (comma != std::string_view::npos) {
        const std::string_view whole = mantissa.substr(0, comma);
        const std::string_view fraction = mantissa.substr(comma + 1);
        if (!allDigits(fraction) || (!allDigits(whole) && !isGrouped(whole)))
            return std::nullopt;
        std::string digits;
        for (char c : whole)
            if (c != '.')
                digits += c;
        return std::pair{digits, std::string(fraction)};
    }
    const size_t dots = static_cast<size_t>(std::count(mantissa.begin(), mantissa.end(), '.'));
    if (dots == 0)
        return std::pair{std::string(mantissa), std::string()};
    // A dot followed by exactly three digits separates thousands; the groups must then be well formed.
    bool thousands = false;
    for (size_t i = mantissa.find('.'); i != std::string_view::npos; i = mantissa.find('.', i + 1)) {
        size_t run = 0;
        while (i + 1 + run < mantissa.size() && isDigit(mantissa[i + 1 + run]))
            ++run;
        thousands = thousands || run == 3;
    }
    if (thousands) {
        if (!isGrouped(mantissa))
            return std::nullopt;
        std::string digits;
        for (char c : mantissa)
            if (c != '.')
                digits += c;
        return std::pair{digits, std::string()};
    }
    if (dots > 1)
        return std::nullopt;
    const size_t dot = mantissa.find('.');
    return std::pair{std::string(mantissa.substr(0, dot)), std::string(mantissa.substr(dot + 1))};
}

// Digits that carry the value: without leading zeros and without zeros closing the fraction.
size_t significantDigits(const std::string &whole, std::string fraction) {
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    std::string digits = whole + fraction;
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return 0;
    size_t count = digits.size() - first;
    if (fraction.empty()) {
        const size_t last = digits.find_last_not_of('0');
        count = last - first + 1;  // trailing zeros of a whole number are its magnitude
    }
    return count;
}

ParsedNumber parseNumber(std::string_view text) {
    const ParsedNumber notANumber{Value{}, NumberProblem::NotANumber};
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const size_t mantissaStart = i;
    while (i < text.size() && (isDigit(text[i]) || text[i] == '.' || text[i] == ','))
        ++i;
    const auto parts = splitMantissa(text.substr(mantissaStart, i - mantissaStart));
    if (!parts || (parts->first.empty() && parts->second.empty()))
        return notANumber;
    std::string exponent;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        exponent += text[i++];
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            exponent += text[i++];
        if (i >= text.size() || !isDigit(text[i]))
            return notANumber;
        while (i < text.size() && isDigit(text[i]))
            exponent += text[i++];
    }
    if (i != text.size())
        return notANumber;

    const auto &[whole, fraction] = *parts;
    const std::string sign = negative ? "-" : "";
    if (fraction.empty() && exponent.empty()) {
        std::int64_t number = 0;
        const std::string normal = sign + whole;
        const auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), number);
        if (ec == std::errc() && end == normal.data() + normal.size())
            return {Value(number), NumberProblem::None};
    }
    // A real number keeps 15 significant digits; more would be stored as another number.
    if (significantDigits(whole, fraction) > 15)
        return {Value{}, NumberProblem::TooManyDigits};
    const std::string normal = sign + (whole.empty() ? "0" : whole) + (fraction.empty() ? "" : "." + fraction) + exponent;
    double real = 0;
    const auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), real);
    if (ec != std::errc() || end != normal.data() + normal.size() || !std::isfinite(real))
        return notANumber;
    if (real == std::trunc(real) && std::fabs(real) < 9.0e15)
        return {Value(static_cast<std::int64_t>(real)), NumberProblem::None};
    return {Value(real), NumberProblem::None};
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool isCalendarDay(int year, int month, int day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    return day <= kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

std::string isoDate(int year, int month, int day) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

// Reads a run of 1..maxDigits digits at text[pos]; advances pos.
std::optional<int> digitsAt(std::string_view text, size_t &pos, size_t minDigits, size_t maxDigits) {
    size_t start = pos;
    int value = 0;
    while (pos < text.size() && isDigit(text[pos]) && pos - start < maxDigits)
        value = value * 10 + (text[pos++] - '0');
    if (pos - start < minDigits)
        return std::nullopt;
    return value;
}

// 'YYYY-MM-DD' or d/m/yyyy.
std::optional<std::string> parseDate(std::string_view text) {
    size_t pos = 0;
    int year = 0, month = 0, day = 0;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        const auto y = digitsAt(text, pos, 4, 4);
        ++pos;
        const auto m = digitsAt(text, pos, 2, 2);
        ++pos;
        const auto d = digitsAt(text, pos, 2, 2);
        if (!y || !m || !d || pos != text.size())
            return std::nullopt;
        year = *y, month = *m, day = *d;
    } else {
        const auto d = digitsAt(text, pos, 1, 2);
        if (!d || pos >= text.size() || text[pos++] != '/')
            return std::nullopt;
        const auto m = digitsAt(text, pos, 1, 2);
        if (!m || pos >= text.size() || text[pos++] != '/')
            return std::nullopt;
        const auto y = digitsAt(text, pos, 4, 4);
        if (!y || pos != text.size())
            return std::nullopt;
        year = *y, month = *m, day = *d;
    }
    if (!isCalendarDay(year, month, day))
        return std::nullopt;
    return isoDate(year, month, day);
}

std::optional<bool> parseYesNo(std::string_view text) {
    std::string lower;
    for (char c : text)
        lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "sí" || lower == "sÍ" || lower == "si" || lower == "verdadero" || lower == "true")
        return true;
    if (lower == "no" || lower == "falso" || lower == "false")
        return false;
    const ParsedNumber number = parseNumber(text);
    if (number.problem != NumberProblem::None)
        return std::nullopt;
    if (const auto *whole = std::get_if<std::int64_t>(&number.value))
        return *whole != 0;
    return std::get<double>(number.value) != 0.0;
}

[[noreturn]] void refuseCounter(const ColumnSpec &column) {
    throw EngineError(err::kCannotUpdateField, "El campo '" + column.name +
                                                   "' es un contador: lo asigna la base de datos y no se puede cambiar.");
}

Value noValue(const ColumnSpec &column) {
    if (!column.nullable)
        throw EngineError(err::kRequired, "El campo '" + column.name + "' necesita un valor.");
    return std::monostate{};
}

Value checkedText(const ColumnSpec &column, const std::string &text) {
    if (column.maxLength > 0 && characterCount(text) > static_cast<size_t>(column.maxLength))
        throw EngineError(err::kFieldTooSmall, "El valor " + quoted(text) + " es demasiado largo para el campo '" +
                                                   column.name + "' (admite " + std::to_string(column.maxLength) +
                                                   " caracteres como máximo).");
    return text;
}

}  // namespace

Value convertText(const ColumnSpec &column, const std::string &text, EmptyText empty) {
    const std::string_view bare = trimmed(text);
    switch (column.kind) {
    case ColumnKind::Counter:
        refuseCounter(column);
    case ColumnKind::Text:
        if (text.empty() && empty == EmptyText::NoValue)
            return noValue(column);
        return checkedText(column, text);
    case ColumnKind::Number:
        if (bare.empty() && column.nullable)
            return std::monostate{};
        switch (const ParsedNumber number = parseNumber(bare); number.problem) {
        case NumberProblem::None:
            return number.value;
        case NumberProblem::TooManyDigits:
            throw EngineError(err::kConversion, "El valor " + quoted(text) + " tiene más cifras de las que el campo '" +
                                                    column.name + "' guarda exactamente (15 como máximo).");
        case NumberProblem::NotANumber:
            break;
        }
        throw EngineError(err::kConversion, "El valor " + quoted(text) + " no es un número válido para el campo '" +
                                                column.name + "': los decimales van tras la coma y los miles pueden "
                                                              "separarse con puntos (150.000 o 1.234,5).");
    case ColumnKind::YesNo:
        if (const auto yes = parseYesNo(bare))
            return std::int64_t{*yes ? 1 : 0};
        throw EngineError(err::kConversion, "El valor " + quoted(text) + " no sirve para el campo de sí/no '" +
                                                column.name + "': escriba un número (0 es no, cualquier otro es sí).");
    case ColumnKind::Date:
        if (bare.empty())
            return noValue(column);
        if (const auto date = parseDate(bare))
            return *date;
        throw EngineError(err::kConversion, "El valor " + quoted(text) + " no es una fecha válida para el campo '" +
                                                column.name + "' (escriba AAAA-MM-DD o d/m/aaaa).");
    }
    return std::monostate{};
}

Value convertValue(const ColumnSpec &column, const Value &value, EmptyText empty) {
    if (column.kind == ColumnKind::Counter)
        refuseCounter(column);
    if (const auto *text = std::get_if<std::string>(&value))
        return convertText(column, *text, empty);
    if (isNull(value))
        return noValue(column);
    switch (column.kind) {
    case ColumnKind::Text:
        return checkedText(column, displayText(value));
    case ColumnKind::Number:
        return value;
    case ColumnKind::YesNo:
        if (const auto *whole = std::get_if<std::int64_t>(&value))
            return std::int64_t{*whole != 0 ? 1 : 0};
        return std::int64_t{std::get<double>(value) != 0.0 ? 1 : 0};
    default:
        throw EngineError(err::kConversion, "El valor " + quoted(displayText(value)) +
                                                " no es una fecha válida para el campo '" + column.name + "'.");
    }
}

Value convertDate(const ColumnSpec &column, int year, int month, int day) {
    if (column.kind != ColumnKind::Date && column.kind != ColumnKind::Text)
        return convertValue(column, isoDate(year, month, day));
    if (!isCalendarDay(year, month, day))
        throw EngineError(err::kConversion, "La fecha " + isoDate(year, month, day) + " no existe (campo '" +
                                                column.name + "').");
    return checkedText(column, isoDate(year, month, day));
}

std::string displayText(const Value &value) {
    if (const auto *whole = std::get_if<std::int64_t>(&value))
        return std::to_string(*whole);
    if (const auto *real = std::get_if<double>(&value)) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.15g", *real);
        return buffer;
    }
    if (const auto *text = std::get_if<std::string>(&value))
        return *text;
    return {};
}

}  // namespace engine
