// libFuzzer target: the engine's conversion of typed text to a column's kind. Whatever the text, the
// conversion either refuses it with a short engine error or gives a value of the column's kind that
// reads back to itself; numbers also in their Spanish forms.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/convert.h"
#include "engine/engine_error.h"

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

engine::Value convertOrNothing(const engine::ColumnSpec &column, const std::string &text, engine::EmptyText empty) {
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
        check(convertOrNothing(column, plain, engine::EmptyText::Keep) == value, "a whole number does not read back");
        std::string digits = plain.substr(*whole < 0 ? 1 : 0);
        std::string grouped;
        for (size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0)
                grouped += '.';
            grouped += digits[i];
        }
        if (digits.size() > 3)
            check(convertOrNothing(column, (*whole < 0 ? "-" : "") + grouped, engine::EmptyText::Keep) == value,
                  "a whole number with thousands dots does not read back");
    } else if (const auto *real = std::get_if<double>(&value)) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", *real);
        std::string typed = buffer;
        for (char &c : typed)
            if (c == '.')
                c = ',';
        check(convertOrNothing(column, typed, engine::EmptyText::Keep) == value, "a decimal number does not read back");
    }
}

bool isIsoDay(const std::string &text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    const int year = std::atoi(text.substr(0, 4).c_str());
    const int month = std::atoi(text.substr(5, 2).c_str());
    const int day = std::atoi(text.substr(8, 2).c_str());
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 &&
           day <= kDays[month - 1] - (month == 2 && !leap ? 1 : 0);
}

}  // namespace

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
        check(value == engine::Value(std::int64_t{0}) || value == engine::Value(std::int64_t{1}), "yes/no other than 0 or 1");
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
