#include "engine/convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "engine/engine_error.h"

namespace engine {

namespace {

std::string quoted(const std::string &text) { return "'" + text + "'"; }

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

// A number written with an optional sign, digits, at most one decimal comma or point and an optional
// exponent. No thousands separators: "1.000" is one, as the decimal point of other writers says.
std::optional<Value> parseNumber(std::string_view text) {
    std::string normal;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        normal += text[i++];
    bool digits = false;
    bool fraction = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            digits = true;
            normal += c;
        } else if ((c == ',' || c == '.') && !fraction) {
            fraction = true;
            normal += '.';
        } else {
            break;
        }
    }
    if (!digits)
        return std::nullopt;
    bool exponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        exponent = true;
        normal += text[i++];
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            normal += text[i++];
        if (i >= text.size() || !isDigit(text[i]))
            return std::nullopt;
        while (i < text.size() && isDigit(text[i]))
            normal += text[i++];
    }
    if (i != text.size())
        return std::nullopt;
    const char *first = normal.data();
    const char *last = normal.data() + normal.size();
    if (*first == '+')
        ++first;
    if (!fraction && !exponent) {
        std::int64_t whole = 0;
        const auto [end, ec] = std::from_chars(first, last, whole);
        if (ec == std::errc() && end == last)
            return Value(whole);
    }
    double real = 0;
    const auto [end, ec] = std::from_chars(first, last, real);
    if (ec != std::errc() || end != last || !std::isfinite(real))
        return std::nullopt;
    if (real == std::trunc(real) && std::fabs(real) < 9.0e15)
        return Value(static_cast<std::int64_t>(real));
    return Value(real);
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
    if (const auto number = parseNumber(text)) {
        if (const auto *whole = std::get_if<std::int64_t>(&*number))
            return *whole != 0;
        return std::get<double>(*number) != 0.0;
    }
    return std::nullopt;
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
        if (const auto number = parseNumber(bare))
            return *number;
        throw EngineError(err::kConversion, "El valor " + quoted(text) + " no es un número válido para el campo '" +
                                                column.name + "'.");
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
