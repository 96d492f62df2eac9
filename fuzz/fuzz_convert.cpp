// libFuzzer target: the engine's conversion of typed text to a column's kind, and the reading of a
// date typed in a box. Whatever the text, the conversion either refuses it with a short engine error or
// gives a value of the column's kind that reads back to itself; numbers also in their Spanish forms and
// as a box shows them. A date a box reads is a calendar day that reads back from the text it shows.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/engine_error.h"
#include "engine/text/convert.h"
#include "engine/text/value_text.h"

namespace {

void check(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

size_t characters(const std::string &text) {
    size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

engine::Value convertOrNothing(const engine::ColumnSpec &column, const std::string &text,
                               engine::EmptyText empty) {
    try {
        return engine::convertText(column, text, empty);
    } catch (const engine::EngineError &e) {
        check(!e.text().empty(), "a refusal without a text");
        check(e.text().size() < 600, "a refusal message that quotes the whole value");
        return std::string("\x01refused");
    }
}

bool refused(const engine::Value &v) {
    const auto *s = std::get_if<std::string>(&v);
    return s && *s == "\x01refused";
}

// The number as a user in Spain would type it back: decimal comma, and once more with thousands dots.
void numberReadsBack(const engine::ColumnSpec &column, const engine::Value &value) {
    if (const auto *whole = std::get_if<std::int64_t>(&value)) {
        const std::string plain = std::to_string(*whole);
        check(convertOrNothing(column, plain, engine::EmptyText::Keep) == value,
              "a whole number does not read back");
        std::string digits = plain.substr(*whole < 0 ? 1 : 0);
        std::string grouped;
        for (size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0)
                grouped += '.';
            grouped += digits[i];
        }
        if (digits.size() > 3)
            check(convertOrNothing(column, (*whole < 0 ? "-" : "") + grouped, engine::EmptyText::Keep) ==
                      value,
                  "a whole number with thousands dots does not read back");
    } else if (const auto *real = std::get_if<double>(&value)) {
        check(convertOrNothing(column, engine::numberText(*real, engine::kBoxNumbers),
                               engine::EmptyText::Keep) == value,
              "a decimal number does not read back as a box shows it");
    }
}

bool isIsoDay(const std::string &text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    const std::chrono::year year{std::atoi(text.substr(0, 4).c_str())};
    const std::chrono::month month{static_cast<unsigned>(std::atoi(text.substr(5, 2).c_str()))};
    const std::chrono::day day{static_cast<unsigned>(std::atoi(text.substr(8, 2).c_str()))};
    return year >= std::chrono::year{1} && std::chrono::year_month_day{year, month, day}.ok();
}

// Short date patterns as locales write them, one with month names.
engine::DatePattern boxPattern(unsigned char shape) {
    static const char *const kPatterns[] = {"d/M/yy", "dd/MM/yyyy", "M/d/yy", "yyyy-MM-dd", "d MMM yyyy"};
    engine::DatePattern pattern;
    pattern.pattern = kPatterns[shape % 5];
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (size_t i = 0; i < 12; ++i)
        pattern.shortMonths[i] = kMonths[i];
    return pattern;
}

// A date a box reads is a day; within the years it can show, the text shown for it reads back to it,
// but for 29/2/00: read as 1900 first, it is refused as that year refuses it.
void typedDateReadsBack(const std::string &text, unsigned char shape) {
    const engine::DatePattern pattern = boxPattern(shape);
    const auto day = engine::readTypedDate(text, pattern);
    if (!day)
        return;
    check(day->ok(), "a typed date that is no calendar day");
    const int year = static_cast<int>(day->year());
    const bool twoDigitYears = pattern.pattern.find("yyyy") == std::string::npos;
    const bool leapDayOf2000 =
        *day == engine::Day{std::chrono::year{2000}, std::chrono::February, std::chrono::day{29}};
    if (year >= (twoDigitYears ? 1950 : 1) && year <= (twoDigitYears ? 2049 : 9999) &&
        !(twoDigitYears && leapDayOf2000))
        check(engine::readTypedDate(engine::dateText(*day, pattern), pattern) == day,
              "a shown date does not read back");
    const std::string iso = engine::isoText(*day);
    check(iso.empty() == (year < 1 || year > 9999), "an ISO text for a year it cannot write");
    if (!iso.empty())
        check(engine::readEngineDate(iso) == day && engine::readIsoDate(iso) == day,
              "an ISO date does not read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (size == 0)
        return 0;
    engine::ColumnSpec column;
    column.table = "t";
    column.name = "Campo";
    const unsigned char shape = data[0];
    column.kind = static_cast<engine::ColumnKind>(shape % 5);
    column.nullable = (shape & 0x08) != 0;
    column.maxLength = (shape & 0x10) ? (shape >> 5) * 3 : 0;
    const auto empty = (shape & 0x80) ? engine::EmptyText::NoValue : engine::EmptyText::Keep;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);

    typedDateReadsBack(text, shape);
    const engine::Value value = convertOrNothing(column, text, empty);
    if (refused(value))
        return 0;
    switch (column.kind) {
    case engine::ColumnKind::Counter:
        check(false, "a counter was assigned");
        break;
    case engine::ColumnKind::Text:
        if (engine::isNull(value)) {
            check(text.empty() && column.nullable, "no value for a text");
        } else {
            check(std::get<std::string>(value) == text, "a text not stored as typed");
            check(column.maxLength == 0 || characters(text) <= static_cast<size_t>(column.maxLength),
                  "a text longer than its column");
        }
        break;
    case engine::ColumnKind::Number:
        check(!std::holds_alternative<std::string>(value), "a number stored as text");
        if (const auto *real = std::get_if<double>(&value))
            check(*real == *real && *real - *real == 0, "a number that is not finite");
        numberReadsBack(column, value);
        break;
    case engine::ColumnKind::YesNo:
        check(value == engine::Value(std::int64_t{0}) || value == engine::Value(std::int64_t{1}),
              "yes/no other than 0 or 1");
        break;
    case engine::ColumnKind::Date:
        if (!engine::isNull(value)) {
            const std::string &iso = std::get<std::string>(value);
            check(isIsoDay(iso), "a date that is no calendar day");
            check(convertOrNothing(column, iso, empty) == value, "a date does not read back");
        }
        break;
    }
    return 0;
}
