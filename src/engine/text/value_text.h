#pragma once
// Values as text and back: numbers, yes/no and dates. The one reader and writer of them, for the
// engine's conversions and for the boxes and grid cells, which hand in their locale's date pattern.
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "engine/value.h"

namespace engine {

// A number as a Spanish user writes it: an optional sign, digits with a decimal comma, thousands dots
// in groups of three before it ("150.000", "1.234.567", "1.234,5"), and an optional exponent. A lone
// dot not followed by exactly three digits is a decimal point, as other programs write it ("1.5",
// "150000.75"). What could be read both ways ("1234.567", "0.500", "1.234.5") is refused, not guessed:
// storing 150 for an appraisal typed as 150.000 would lose the value without a word. A whole number
// comes back whole; more than 15 significant digits of a real number are refused (TooManyDigits).
enum class NumberProblem { None, NotANumber, TooManyDigits };
struct NumberReading {
    Value value;
    NumberProblem problem = NumberProblem::None;
};
NumberReading readNumber(std::string_view text);

// How a real number is written: 15 significant digits laid out as "%.15g" lays them out.
struct NumberStyle {
    char decimalSeparator;
    bool halfwayUp;  // a 16th digit of exactly one half rounds away from zero, not to even
    bool signedZero; // -0 (and a NaN with its sign bit) keep their minus sign
};
// The engine's own texts: a number stored in a text column, a value quoted in a message.
inline constexpr NumberStyle kEngineNumbers{'.', false, true};
// Boxes and grid cells, as they have always shown numbers: a decimal comma whatever the locale, since
// readNumber takes a dot before three digits ("1.234") for thousands.
inline constexpr NumberStyle kBoxNumbers{',', true, false};
std::string numberText(double number, NumberStyle style);
// Whole numbers in full, real ones as numberText, text as it is, no value as the empty text.
std::string valueText(const Value &value, NumberStyle style = kEngineNumbers);

// "sí", "si", "verdadero", "true" (any case) or any non-zero number is yes; "no", "falso", "false" or
// zero is no; anything else nullopt.
std::optional<bool> readYesNo(std::string_view text);
// Yes/no as a value holds it: any non-zero number is yes; text and no value are no.
bool isYes(const Value &value);

// A calendar day. Years are astronomical (year 0 is 1 BC), as std::chrono counts them.
using Day = std::chrono::year_month_day;

// The day, if the years 1 to 9999 that the engine stores have it.
std::optional<Day> storableDay(int year, int month, int day);
// "YYYY-MM-DD" of the numbers as given, whether or not they make a day (for messages).
std::string isoText(int year, int month, int day);
// "YYYY-MM-DD"; the empty text for a year before 1 or after 9999, which that form cannot write.
std::string isoText(const Day &day);
// The engine's own forms: 'YYYY-MM-DD' or d/m/yyyy, a real day of the years 1 to 9999.
std::optional<Day> readEngineDate(std::string_view text);
// A text that starts with an ISO date: four digits, two and two with a punctuation mark between them
// ("2024-03-07", "2024/03/07", "2024.03.07 10:00"), no digit right after, a year from 1 to 9999.
std::optional<Day> readIsoDate(std::string_view text);

// A locale's date or time pattern and the words it may need. Letters, as locales write patterns:
// d dd (day), M MM MMM MMMM (month, number or short/long name), yy yyyy (year), ddd dddd (weekday name,
// written only), H HH h hh (hour of 24 or 12), m mm, s ss, AP ap (AM/PM text, upper or lower case);
// text between single quotes ('' is a quote) and any other character stand for themselves.
struct DatePattern {
    std::string pattern;
    std::array<std::string, 12> shortMonths{}, longMonths{};
    std::array<std::string, 7> shortWeekdays{}, longWeekdays{}; // Monday first
    std::string amUpper, pmUpper, amLower, pmLower;
    char32_t zeroDigit = U'0'; // the locale's digits, read besides 0-9 and written instead of them
};

// The day a text shows in the pattern's date letters (others must appear as they are): numbers of one
// or two digits for d and M, exactly two for dd, MM and yy, exactly four for yyyy (a minus sign before
// them is a year before Christ), month names in any case of their ASCII letters; the text must end
// where the pattern does. A two-digit year is one of 1900-1999. The day must exist.
std::optional<Day> readDate(std::string_view text, const DatePattern &pattern);
// A date typed in a box whose locale writes dates with shortDate: read in that pattern, where a
// two-digit year means 1950-2049; failing that, in it with four-digit years; failing that, as ISO.
std::optional<Day> readTypedDate(std::string_view text, const DatePattern &shortDate);

std::string dateText(const Day &day, const DatePattern &pattern);
std::string timeText(const std::chrono::hh_mm_ss<std::chrono::seconds> &time, const DatePattern &pattern);

} // namespace engine
