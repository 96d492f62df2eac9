/*
 * Reads and writes the texts of numbers, yes/no values and dates. readNumber accepts Spanish
 * grouping through splitMantissa and isGrouped, parses with from_chars, keeps whole values as
 * 64-bit integers and refuses reals with more than 15 significant digits; numberText and valueText
 * write values back with 15 digits. Date patterns are split into Tokens by tokensOf: formatted
 * writes a Day or time with them, and DateReader reads a Day, field by field, against the same
 * tokens. readEngineDate, readIsoDate and readTypedDate pick which patterns to try, and
 * writtenYear and writtenDay convert between years as written (no year 0) and chrono years.
 */
#include "engine/text/value_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace engine {

namespace {

using namespace std::chrono;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isDigit);
}

// "1.234.567": a first group of one to three digits not starting with 0, then groups of three.
bool isGrouped(std::string_view whole) {
    // With no dot, find gives npos, which is above 3, so a text without dots is never grouped;
    // this check also happens before whole[0] is read.
    const size_t firstDot = whole.find('.');
    if (firstDot == 0 || firstDot > 3 || whole[0] == '0')
        return false;
    for (size_t i = 0; i < whole.size(); ++i) {
        // Dots must sit at firstDot, firstDot + 4 and so on. For "1.234.567", firstDot is 1, the
        // dots are at 1 and 5, and 9 - 1 is a multiple of 4; "12.34" fails because 5 - 2 is 3.
        const bool dotHere = i >= firstDot && (i - firstDot) % 4 == 0;
        if (dotHere ? whole[i] != '.' : !isDigit(whole[i]))
            return false;
    }
    return (whole.size() - firstDot) % 4 == 0;
}

std::string withoutDots(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != '.')
            digits += c;
    return digits;
}

// The whole and fraction digits of a mantissa of digits, dots and commas; nullopt if malformed.
std::optional<std::pair<std::string, std::string>> splitMantissa(std::string_view mantissa) {
    const size_t comma = mantissa.find(',');
    // With a comma, the fraction must be plain digits and the whole part either plain digits
    // (possibly empty) or grouped: "1.234,5" gives ("1234", "5") and ",5" gives ("", "5"); a
    // second comma makes the fraction fail.
    if (comma != std::string_view::npos) {
        const std::string_view whole = mantissa.substr(0, comma);
        const std::string_view fraction = mantissa.substr(comma + 1);
        if (!allDigits(fraction) || (!allDigits(whole) && !isGrouped(whole)))
            return std::nullopt;
        return std::pair{withoutDots(whole), std::string(fraction)};
    }
    const size_t dots = static_cast<size_t>(std::count(mantissa.begin(), mantissa.end(), '.'));
    if (dots == 0)
        return std::pair{std::string(mantissa), std::string()};
    // A dot followed by exactly three digits separates thousands; the groups must then be well formed.
    bool thousands = false;
    // Measures the run of digits after each dot: "150.000" has a run of 3, so it is a thousands
    // separator; "1.5" and "1.2345" have runs of 1 and 4, so their dot is decimal.
    for (size_t i = mantissa.find('.'); i != std::string_view::npos; i = mantissa.find('.', i + 1)) {
        size_t run = 0;
        while (i + 1 + run < mantissa.size() && isDigit(mantissa[i + 1 + run]))
            ++run;
        thousands = thousands || run == 3;
    }
    if (thousands) {
        // Once one dot separates thousands, the whole text must be grouped, so mixed readings are
        // refused: "1.234.5" fails, and so does "0.500" because a group may not start with 0.
        if (!isGrouped(mantissa))
            return std::nullopt;
        return std::pair{withoutDots(mantissa), std::string()};
    }
    // Several dots with no group of three ("1.2.3") fit neither reading.
    if (dots > 1)
        return std::nullopt;
    const size_t dot = mantissa.find('.');
    // A single decimal dot; "1." gives an empty fraction and ".5" an empty whole part.
    return std::pair{std::string(mantissa.substr(0, dot)), std::string(mantissa.substr(dot + 1))};
}

// Digits that carry the value: without leading zeros and without zeros closing the fraction.
size_t significantDigits(const std::string &whole, std::string fraction) {
    // Trailing zeros of the fraction carry no value; the fraction is taken by copy so the caller's
    // digits stay intact.
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    std::string digits = whole + fraction;
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return 0;
    size_t count = digits.size() - first;
    // Without a fraction, trailing zeros are left out as well: whole "1200" counts 2, while whole
    // "0" with fraction "0012300" counts 3 (the digits 123).
    if (fraction.empty()) {
        const size_t last = digits.find_last_not_of('0');
        count = last - first + 1; // trailing zeros of a whole number are its magnitude
    }
    return count;
}

// Whether the 16th significant digit onwards of a real number is exactly one half: the one case where
// rounding half away from zero and rounding half to even write different 15 digits.
bool isHalfway(double number) {
    char near[40];
    const auto shortEnd =
        std::to_chars(near, near + sizeof near, std::fabs(number), std::chars_format::scientific, 16);
    if (shortEnd.ec != std::errc() || near[16] != '5' || near[17] != '0')
        return false; // "d.ddddddddddddddd50e+xx": anything else is not a tie
    // A double's decimal expansion has at most 767 significant digits.
    char exact[800];
    const auto exactEnd =
        std::to_chars(exact, exact + sizeof exact, std::fabs(number), std::chars_format::scientific, 780);
    const std::string_view digits(exact, static_cast<size_t>(exactEnd.ptr - exact));
    const size_t exponent = digits.find('e');
    return digits[16] == '5' &&
           digits.substr(17, exponent - 17).find_first_not_of('0') == std::string_view::npos;
}

// ---- Characters

// The next character of UTF-8 text at pos, which moves past it; a byte that starts no character (or
// only an overlong or surrogate one) is read as U+FFFD on its own, as Qt decodes it.
char32_t nextCharacter(std::string_view text, size_t &pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    // The lead byte alone gives the length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4;
    // continuation bytes and other leads give 0.
    const int length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
    // The caller must leave pos inside the text; on any failure only one byte is consumed, so
    // reading resumes at the next byte.
    if (length == 0 || pos + static_cast<size_t>(length) > text.size()) {
        ++pos;
        return 0xFFFD;
    }
    // 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three and 0x07
    // for four. For "é" (C3 A9) this gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(pos + static_cast<size_t>(i)) & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(pos + static_cast<size_t>(i)) & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and surrogates are
    // refused.
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
        ++pos;
        return 0xFFFD;
    }
    pos += static_cast<size_t>(length);
    return c;
}

// Decimal digits of the Basic Multilingual Plane beyond 0-9, by their zero: the character after a
// typed ISO date must not be one (each is a single UTF-16 unit, as a QString holds the text).
constexpr char32_t kDigitZeros[] = {
    0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0BE6, 0x0C66, 0x0CE6, 0x0D66,
    0x0DE6, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x1090, 0x17E0, 0x1810, 0x1946, 0x19D0, 0x1A80, 0x1A90,
    0x1B50, 0x1BB0, 0x1C40, 0x1C50, 0xA620, 0xA8D0, 0xA900, 0xA9D0, 0xA9F0, 0xAA50, 0xABF0, 0xFF10,
};

bool isBmpDigit(char32_t c) {
    // Each zero in kDigitZeros starts a run of ten digits, zero through zero + 9.
    return (c >= U'0' && c <= U'9') || std::any_of(std::begin(kDigitZeros), std::end(kDigitZeros),
                                                   [c](char32_t zero) { return c >= zero && c < zero + 10; });
}

// Punctuation (Unicode general category P) of the Basic Multilingual Plane beyond ASCII, as ranges:
// what may stand between the numbers of a typed ISO date ("2024–03–07" with en dashes reads too).
constexpr std::pair<char16_t, char16_t> kPunctuation[] = {
    {0x00A1, 0x00A1}, {0x00A7, 0x00A7}, {0x00AB, 0x00AB}, {0x00B6, 0x00B7}, {0x00BB, 0x00BB},
    {0x00BF, 0x00BF}, {0x037E, 0x037E}, {0x0387, 0x0387}, {0x055A, 0x055F}, {0x0589, 0x058A},
    {0x05BE, 0x05BE}, {0x05C0, 0x05C0}, {0x05C3, 0x05C3}, {0x05C6, 0x05C6}, {0x05F3, 0x05F4},
    {0x0609, 0x060A}, {0x060C, 0x060D}, {0x061B, 0x061B}, {0x061D, 0x061F}, {0x066A, 0x066D},
    {0x06D4, 0x06D4}, {0x0700, 0x070D}, {0x07F7, 0x07F9}, {0x0830, 0x083E}, {0x085E, 0x085E},
    {0x0964, 0x0965}, {0x0970, 0x0970}, {0x09FD, 0x09FD}, {0x0A76, 0x0A76}, {0x0AF0, 0x0AF0},
    {0x0C77, 0x0C77}, {0x0C84, 0x0C84}, {0x0DF4, 0x0DF4}, {0x0E4F, 0x0E4F}, {0x0E5A, 0x0E5B},
    {0x0F04, 0x0F12}, {0x0F14, 0x0F14}, {0x0F3A, 0x0F3D}, {0x0F85, 0x0F85}, {0x0FD0, 0x0FD4},
    {0x0FD9, 0x0FDA}, {0x104A, 0x104F}, {0x10FB, 0x10FB}, {0x1360, 0x1368}, {0x1400, 0x1400},
    {0x166E, 0x166E}, {0x169B, 0x169C}, {0x16EB, 0x16ED}, {0x1735, 0x1736}, {0x17D4, 0x17D6},
    {0x17D8, 0x17DA}, {0x1800, 0x180A}, {0x1944, 0x1945}, {0x1A1E, 0x1A1F}, {0x1AA0, 0x1AA6},
    {0x1AA8, 0x1AAD}, {0x1B5A, 0x1B60}, {0x1B7D, 0x1B7E}, {0x1BFC, 0x1BFF}, {0x1C3B, 0x1C3F},
    {0x1C7E, 0x1C7F}, {0x1CC0, 0x1CC7}, {0x1CD3, 0x1CD3}, {0x2010, 0x2027}, {0x2030, 0x2043},
    {0x2045, 0x2051}, {0x2053, 0x205E}, {0x207D, 0x207E}, {0x208D, 0x208E}, {0x2308, 0x230B},
    {0x2329, 0x232A}, {0x2768, 0x2775}, {0x27C5, 0x27C6}, {0x27E6, 0x27EF}, {0x2983, 0x2998},
    {0x29D8, 0x29DB}, {0x29FC, 0x29FD}, {0x2CF9, 0x2CFC}, {0x2CFE, 0x2CFF}, {0x2D70, 0x2D70},
    {0x2E00, 0x2E2E}, {0x2E30, 0x2E4F}, {0x2E52, 0x2E5D}, {0x3001, 0x3003}, {0x3008, 0x3011},
    {0x3014, 0x301F}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x30A0, 0x30A0}, {0x30FB, 0x30FB},
    {0xA4FE, 0xA4FF}, {0xA60D, 0xA60F}, {0xA673, 0xA673}, {0xA67E, 0xA67E}, {0xA6F2, 0xA6F7},
    {0xA874, 0xA877}, {0xA8CE, 0xA8CF}, {0xA8F8, 0xA8FA}, {0xA8FC, 0xA8FC}, {0xA92E, 0xA92F},
    {0xA95F, 0xA95F}, {0xA9C1, 0xA9CD}, {0xA9DE, 0xA9DF}, {0xAA5C, 0xAA5F}, {0xAADE, 0xAADF},
    {0xAAF0, 0xAAF1}, {0xABEB, 0xABEB}, {0xFD3E, 0xFD3F}, {0xFE10, 0xFE19}, {0xFE30, 0xFE52},
    {0xFE54, 0xFE61}, {0xFE63, 0xFE63}, {0xFE68, 0xFE68}, {0xFE6A, 0xFE6B}, {0xFF01, 0xFF03},
    {0xFF05, 0xFF0A}, {0xFF0C, 0xFF0F}, {0xFF1A, 0xFF1B}, {0xFF1F, 0xFF20}, {0xFF3B, 0xFF3D},
    {0xFF3F, 0xFF3F}, {0xFF5B, 0xFF5B}, {0xFF5D, 0xFF5D}, {0xFF5F, 0xFF65},
};

bool isPunctuation(char32_t c) {
    // The ASCII characters in the list are the punctuation ones; symbols such as '$', '+' or '='
    // are not punctuation and do not separate a date.
    if (c < 0x80)
        return c != 0 && std::string_view("!\"#%&'()*,-./:;?@[\\]_{}").find(static_cast<char>(c)) !=
                             std::string_view::npos;
    return std::any_of(std::begin(kPunctuation), std::end(kPunctuation),
                       [c](const auto &range) { return c >= range.first && c <= range.second; });
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

void appendUtf8(std::string &out, char32_t c) {
    // Writes one to four bytes by the code point's size; callers pass code points up to U+10FFFF.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// ---- Days

// Years as dates are written: no year 0, and -1 is 1 BC.
int writtenYear(const Day &day) {
    const int year = static_cast<int>(day.year());
    // chrono counts a year 0 and written years do not: chrono 0 is written -1, and chrono -1 is
    // written -2.
    return year <= 0 ? year - 1 : year;
}

std::optional<Day> writtenDay(int year, int month, int day) {
    // Years beyond four digits, year 0 and out-of-range months and days are refused before a Day
    // is built.
    if (year == 0 || year < -9999 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    // Maps a written negative year back to chrono, so written -44 becomes chrono -43.
    const Day date{std::chrono::year{year < 0 ? year + 1 : year},
                   std::chrono::month{static_cast<unsigned>(month)},
                   std::chrono::day{static_cast<unsigned>(day)}};
    // ok() refuses days the month lacks, such as 30 February or 29 February outside leap years.
    if (!date.ok())
        return std::nullopt;
    return date;
}

// ---- Patterns

enum class Part { Literal, Day, Weekday, Month, Year, Hour24, Hour12, Minute, Second, AmPm };

// One letter group of a pattern, or a run of literal text. Letters keep their text: a date has no
// hours to write and a time no day, so there they stand for themselves.
struct Token {
    Part part;
    // Width: how many pattern letters the token took, at most 4 for d and M, 2 or 4 for y and 1 or
    // 2 for the rest.
    int width; // letters: 1 d, 2 dd, 3 MMM, 4 yyyy...
    // The letters exactly as written in the pattern, used when the token has no value to show; for
    // literals, the literal text.
    std::string text;
    // Only for AM/PM: true when the pattern wrote 'A', selecting the upper-case texts.
    bool upper = false;
};

// Counts how many times pattern[i] repeats from i, including itself.
size_t runLength(std::string_view pattern, size_t i) {
    size_t end = i;
    while (end < pattern.size() && pattern[end] == pattern[i])
        ++end;
    return end - i;
}

std::vector<Token> tokensOf(std::string_view pattern) {
    std::vector<Token> tokens;
    // Adjacent literal characters merge into one token, so "', '" and plain text make a single
    // Literal.
    const auto literal = [&tokens](std::string_view text) {
        if (tokens.empty() || tokens.back().part != Part::Literal)
            tokens.push_back({Part::Literal, 0, {}});
        tokens.back().text += text;
    };
    const auto letters = [&tokens, pattern](Part part, size_t i, size_t width) {
        tokens.push_back({part, static_cast<int>(width), std::string(pattern.substr(i, width))});
    };
    // Letters default to widths of up to 2: "HHH" becomes HH followed by H.
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        const size_t run = runLength(pattern, i);
        size_t width = std::min<size_t>(run, 2);
        switch (c) {
        case '\'': {
            // 'text' stands for itself; '' is a quote, inside quotes as well as outside them.
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                // '' outside quotes is one quote mark; inside quotes the loop below turns '' into
                // a quote, and an unclosed quote takes the rest of the pattern.
                literal("'");
                i += 2;
                continue;
            }
            std::string quoted;
            for (++i; i < pattern.size(); ++i) {
                if (pattern[i] != '\'') {
                    quoted += pattern[i];
                } else if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                    quoted += '\'';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            literal(quoted);
            continue;
        }
        case 'd':
            // One or two d are the day number; three or four are the weekday name, short or long,
            // and a fifth d starts a new token.
            width = std::min<size_t>(run, 4);
            letters(width <= 2 ? Part::Day : Part::Weekday, i, width);
            break;
        case 'M':
            width = std::min<size_t>(run, 4);
            letters(Part::Month, i, width);
            break;
        case 'y':
            // yyyyy reads as yyyy followed by a lone y, and yyy as yy followed by a lone y; a lone
            // y is literal.
            width = run >= 4 ? 4 : run >= 2 ? 2 : 1;
            if (width == 1)
                literal("y"); // a lone y is no year
            else
                letters(Part::Year, i, width);
            break;
        case 'H':
            letters(Part::Hour24, i, width);
            break;
        case 'h':
            letters(Part::Hour12, i, width);
            break;
        case 'm':
            letters(Part::Minute, i, width);
            break;
        case 's':
            letters(Part::Second, i, width);
            break;
        case 'A':
        case 'a':
            // "AP" or "ap" (or a mix) is one two-letter token; the case of the first letter picks
            // upper- or lower-case texts.
            width = i + 1 < pattern.size() && (pattern[i + 1] == 'P' || pattern[i + 1] == 'p') ? 2 : 1;
            letters(Part::AmPm, i, width);
            tokens.back().upper = c == 'A';
            break;
        default:
            // Any other character, non-ASCII bytes included, is literal one byte at a time.
            width = 1;
            literal(pattern.substr(i, 1));
            break;
        }
        i += width;
    }
    return tokens;
}

bool hasAmPm(const std::vector<Token> &tokens) {
    return std::any_of(tokens.begin(), tokens.end(), [](const Token &t) { return t.part == Part::AmPm; });
}

// A number of a date or time field: at least `width` digits, in the locale's digits.
std::string fieldDigits(int value, int width, char32_t zeroDigit) {
    // Pads the magnitude with zeros up to width, then puts the sign in front: -5 at width 2 gives
    // "-05".
    std::string ascii = std::to_string(value < 0 ? -value : value);
    if (ascii.size() < static_cast<size_t>(width))
        ascii.insert(0, static_cast<size_t>(width) - ascii.size(), '0');
    std::string out = value < 0 ? "-" : "";
    for (char c : ascii)
        appendUtf8(out, zeroDigit + static_cast<char32_t>(c - '0'));
    return out;
}

bool isDayPart(Part part) {
    return part == Part::Day || part == Part::Weekday || part == Part::Month || part == Part::Year;
}

std::string formatted(const std::vector<Token> &tokens, const DatePattern &pattern, const Day *date,
                      const hh_mm_ss<seconds> *time) {
    std::string out;
    // Hours are written on a 12-hour clock only when the pattern has an AM/PM token.
    const bool twelveHours = hasAmPm(tokens);
    for (const Token &t : tokens) {
        // A token whose value is absent writes its own letters: "HH" in a pattern formatted with
        // only a date comes out as "HH".
        if (t.part == Part::Literal || (isDayPart(t.part) ? date == nullptr : time == nullptr)) {
            out += t.text;
            continue;
        }
        const int hour = time ? static_cast<int>(time->hours().count()) : 0;
        switch (t.part) {
        case Part::Day:
            out +=
                fieldDigits(static_cast<int>(static_cast<unsigned>(date->day())), t.width, pattern.zeroDigit);
            break;
        case Part::Weekday: {
            // iso_encoding gives Monday 1 to Sunday 7, so the weekday lists start with Monday.
            const unsigned weekday = std::chrono::weekday{sys_days{*date}}.iso_encoding();
            out += (t.width == 3 ? pattern.shortWeekdays : pattern.longWeekdays)[weekday - 1];
            break;
        }
        case Part::Month: {
            const unsigned month = static_cast<unsigned>(date->month());
            // One or two M write the number, three the short name and four the long name; the
            // lists start with January.
            if (t.width <= 2)
                out += fieldDigits(static_cast<int>(month), t.width, pattern.zeroDigit);
            else
                out += (t.width == 3 ? pattern.shortMonths : pattern.longMonths)[month - 1];
            break;
        }
        case Part::Year:
            out += t.width == 4 ? fieldDigits(writtenYear(*date), 4, pattern.zeroDigit)
                                : fieldDigits(writtenYear(*date) % 100, 2, pattern.zeroDigit);
            break;
        case Part::Hour24:
            out += fieldDigits(hour, t.width, pattern.zeroDigit);
            break;
        case Part::Hour12:
            // On the 12-hour clock, hour 0 is 12, 13 is 1 and 12 stays 12; without AM/PM, h writes
            // 0 to 23.
            out += fieldDigits(!twelveHours ? hour
                               : hour == 0  ? 12
                               : hour > 12  ? hour - 12
                                            : hour,
                               t.width, pattern.zeroDigit);
            break;
        case Part::Minute:
            out += fieldDigits(static_cast<int>(time->minutes().count()), t.width, pattern.zeroDigit);
            break;
        case Part::Second:
            out += fieldDigits(static_cast<int>(time->seconds().count()), t.width, pattern.zeroDigit);
            break;
        case Part::AmPm:
            // Hours below 12 write the AM text, the rest the PM text.
            out += hour < 12 ? (t.upper ? pattern.amUpper : pattern.amLower)
                             : (t.upper ? pattern.pmUpper : pattern.pmLower);
            break;
        case Part::Literal:
            break;
        }
    }
    return out;
}

// Reading a date: where the text is and what its fields said so far.
class DateReader {
public:
    // Holds a reference to the pattern, so the reader must not outlive it; readDate builds it just
    // for one read.
    DateReader(std::string_view text, const DatePattern &pattern) : text_(text), pattern_(pattern) {}

    std::optional<Day> read() {
        // Each token must match in turn at the current position; the first failure refuses the
        // whole text.
        for (const Token &t : tokensOf(pattern_.pattern))
            if (!readToken(t))
                return std::nullopt;
        // Text left over after the last token is refused.
        if (pos_ != text_.size())
            return std::nullopt;
        // Missing fields default to year 1900, month 1 and day 1.
        int year = year_.value_or(1900);
        if (shortYear_) {
            if (year_ && year % 100 != *shortYear_)
                return std::nullopt;
            // A two-digit year takes its century from the four-digit year if there is one,
            // otherwise from 1900: "24" alone gives 1924. If both appear they must agree, as 2024
            // and 24 do.
            year = year - year % 100 + *shortYear_;
        }
        return writtenDay(year, month_.value_or(1), day_.value_or(1));
    }

private:
    bool readToken(const Token &t) {
        switch (t.part) {
        case Part::Day:
            // d reads one or two digits, while dd must have two.
            return field(day_, number(2, t.width == 2, 1, 31, false));
        case Part::Month:
            return field(month_, t.width <= 2 ? number(2, t.width == 2, 1, 12, false) : monthName(t.width));
        case Part::Year:
            // yyyy needs exactly four digits, signed as number allows; yy needs exactly two.
            return t.width == 4 ? field(year_, number(4, true, -9999, 9999, true))
                                : field(shortYear_, number(2, true, 0, 99, false));
        case Part::Weekday:
            return false; // no locale writes its short dates with one
        default:
            return literal(t.text); // a date has no hours: their letters stand for themselves
        }
    }

    // A field given twice must say the same.
    static bool field(std::optional<int> &slot, std::optional<int> value) {
        // A missing or failed value refuses the text, and so does a second value that differs from
        // the first.
        if (!value || (slot && *slot != *value))
            return false;
        slot = value;
        return true;
    }

    bool literal(std::string_view expected) {
        // Literals are compared byte for byte, case included.
        if (text_.substr(pos_).substr(0, expected.size()) != expected)
            return false;
        pos_ += expected.size();
        return true;
    }

    // 0-9 or the locale's digits. Digits beyond the Basic Multilingual Plane never read: Qt's reading
    // cut them in half, and the boxes have always refused them.
    std::optional<int> digitValue(char32_t c) const {
        if (c >= U'0' && c <= U'9')
            return static_cast<int>(c - U'0');
        // Locale digits are accepted only when the pattern's zero lies in the Basic Multilingual
        // Plane.
        if (pattern_.zeroDigit < 0x10000 && c >= pattern_.zeroDigit && c < pattern_.zeroDigit + 10)
            return static_cast<int>(c - pattern_.zeroDigit);
        return std::nullopt;
    }

    // Up to `width` digits, as many as keep the value within max; a fixed-width field must fill its
    // width. A minus sign may come before a year's digits.
    std::optional<int> number(size_t width, bool fixed, int min, int max, bool signedYear) {
        // Only a year may start with '-'; the sign is consumed only if digits follow and the field
        // succeeds.
        const bool negative = signedYear && pos_ < text_.size() && text_[pos_] == '-';
        size_t pos = pos_ + (negative ? 1 : 0);
        std::vector<std::pair<int, size_t>> prefixes; // the value of each run of digits, and its end
        // Collects the value after each digit, stopping at a non-digit or at width digits; the
        // character is consumed even when it is not a digit, but pos_ only moves to a prefix's
        // end.
        for (int value = 0; pos < text_.size() && prefixes.size() < width;) {
            const std::optional<int> digit = digitValue(nextCharacter(text_, pos));
            if (!digit)
                break;
            value = value * 10 + *digit;
            prefixes.push_back({value, pos});
        }
        // Drops the longest prefixes that exceed max, so a day read from "45" falls back to "4"
        // and leaves the "5" for the next token.
        while (!prefixes.empty() && prefixes.back().first > max)
            prefixes.pop_back();
        // Only the value that is kept must reach min, so a day of "0" or "00" is refused; a fixed
        // field also needs all of its digits.
        if (prefixes.empty() || prefixes.back().first < min || (fixed && prefixes.size() < width))
            return std::nullopt;
        pos_ = prefixes.back().second;
        return negative ? -prefixes.back().first : prefixes.back().first;
    }

    // The month whose name shares the longest start with the text (a whole name wins a tie, the earlier
    // month the rest); only a whole name reads.
    std::optional<int> monthName(int width) {
        // Three M compare with the short names, four with the long names.
        const auto &names = width == 3 ? pattern_.shortMonths : pattern_.longMonths;
        size_t longest = 0;
        for (const std::string &name : names)
            longest = std::max(longest, name.size());
        // The window is no longer than the longest name, so a name's end is never compared past
        // it.
        const std::string_view window = text_.substr(pos_, longest);
        int best = -1;
        size_t bestCount = 0;
        for (size_t n = 0; n < names.size(); ++n) {
            const std::string &name = names[n];
            const size_t limit = std::min(window.size(), name.size());
            size_t i = 0;
            // Only ASCII letters compare without regard to case; other bytes must match exactly.
            while (i < limit && asciiLower(window[i]) == asciiLower(name[i]))
                ++i;
            // A longer shared start wins; on a tie, a whole name beats the earlier partial one.
            // With names "mar" and "may" and text "may 5", "mar" shares 2 and "may" shares all 3,
            // so May (5) is read.
            if (i > bestCount || (i == bestCount && i == name.size())) {
                bestCount = i;
                best = static_cast<int>(n);
                if (i == name.size() && i == window.size())
                    break;
            }
        }
        // The best match must be a whole name; a name cut short by the text reads nothing.
        if (best < 0 || bestCount != names[static_cast<size_t>(best)].size())
            return std::nullopt;
        pos_ += bestCount;
        return best + 1;
    }

    std::string_view text_;
    const DatePattern &pattern_;
    size_t pos_ = 0;
    // What the fields have read so far; each stays empty until its token is met, so read() can
    // tell a missing field from a given one.
    std::optional<int> day_, month_, year_, shortYear_;
};

DatePattern withPattern(std::string pattern) {
    // Only the pattern is set; every other field of the DatePattern keeps its default.
    DatePattern p;
    p.pattern = std::move(pattern);
    return p;
}

} // namespace

NumberReading readNumber(std::string_view text) {
    const NumberReading notANumber{Value{}, NumberProblem::NotANumber};
    size_t i = 0;
    bool negative = false;
    // An optional sign comes first; the exponent has its own sign below.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const size_t mantissaStart = i;
    while (i < text.size() && (isDigit(text[i]) || text[i] == '.' || text[i] == ','))
        ++i;
    const auto parts = splitMantissa(text.substr(mantissaStart, i - mantissaStart));
    // Empty text, a bare sign and texts such as "e5" have no digits, so they are not numbers.
    if (!parts || (parts->first.empty() && parts->second.empty()))
        return notANumber;
    std::string exponent;
    // An 'e' must be followed by at least one digit, after an optional sign: "1e" and "1e+" are
    // refused.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        exponent += text[i++];
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            exponent += text[i++];
        if (i >= text.size() || !isDigit(text[i]))
            return notANumber;
        while (i < text.size() && isDigit(text[i]))
            exponent += text[i++];
    }
    // Anything after the number, such as a space or a letter, refuses the whole text.
    if (i != text.size())
        return notANumber;

    const auto &[whole, fraction] = *parts;
    const std::string sign = negative ? "-" : "";
    // Plain whole numbers that fit in 64 bits stay exact integers; larger ones fall through to the
    // real number.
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
    // Beyond 15 significant digits the value is refused. For example, "12345678901234567890" does
    // not fit in 64 bits and counts 19 digits, so it is refused, while "100000000000000000000"
    // counts 1 and reads as the real 1e20.
    const std::string normal =
        sign + (whole.empty() ? "0" : whole) + (fraction.empty() ? "" : "." + fraction) + exponent;
    double real = 0;
    const auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), real);
    if (ec != std::errc() || end != normal.data() + normal.size() || !std::isfinite(real))
        return notANumber;
    // A real with no fraction that is below 9.0e15 becomes an integer: "1,0" and "2e3" read as 1
    // and 2000.
    if (real == std::trunc(real) && std::fabs(real) < 9.0e15)
        return {Value(static_cast<std::int64_t>(real)), NumberProblem::None};
    return {Value(real), NumberProblem::None};
}

std::string numberText(double number, NumberStyle style) {
    // Past a halfway 16th digit, the next double away from zero rounds the same 15 digits up.
    if (style.halfwayUp && std::isfinite(number) && isHalfway(number))
        number = std::nextafter(number, number < 0 ? -INFINITY : INFINITY);
    // Unless signed zero is wanted, -0 writes as "0" and NaN loses its sign.
    if (!style.signedZero && (number == 0 || std::isnan(number)))
        number = std::fabs(number);
    char buffer[32];
    // %.15g writes 15 significant digits without trailing zeros, switching to exponent form for
    // very large or very small numbers; 32 bytes hold its longest output.
    std::snprintf(buffer, sizeof buffer, "%.15g", number);
    std::string text = buffer;
    // Only the decimal point is replaced; exponent signs and digits stay as they are, so 1234.5
    // with ',' writes "1234,5".
    std::replace(text.begin(), text.end(), '.', style.decimalSeparator);
    return text;
}

std::string valueText(const Value &value, NumberStyle style) {
    if (const auto *whole = std::get_if<std::int64_t>(&value))
        return std::to_string(*whole);
    if (const auto *real = std::get_if<double>(&value))
        return numberText(*real, style);
    if (const auto *text = std::get_if<std::string>(&value))
        return *text;
    // Null, and any other alternative, writes as the empty text.
    return {};
}

std::optional<bool> readYesNo(std::string_view text) {
    std::string lower;
    // Only ASCII letters are lowered, so "SÍ" becomes "sÍ", which is why that spelling is compared
    // as well.
    for (char c : text)
        lower += asciiLower(c);
    if (lower == "sí" || lower == "sÍ" || lower == "si" || lower == "verdadero" || lower == "true")
        return true;
    if (lower == "no" || lower == "falso" || lower == "false")
        return false;
    // Otherwise the text must be a number, read by the same rules as number columns; "0,0" is no,
    // and any non-zero number is yes.
    const NumberReading number = readNumber(text);
    if (number.problem != NumberProblem::None)
        return std::nullopt;
    return isYes(number.value);
}

bool isYes(const Value &value) {
    // Only numbers can be yes; texts and null are no.
    if (const auto *whole = std::get_if<std::int64_t>(&value))
        return *whole != 0;
    if (const auto *real = std::get_if<double>(&value))
        return *real != 0.0;
    return false;
}

std::optional<Day> storableDay(int year, int month, int day) {
    // Stored days have years 1 to 9999; writtenDay checks the upper limit and the calendar.
    if (year < 1)
        return std::nullopt;
    return writtenDay(year, month, day);
}

std::string isoText(int year, int month, int day) {
    char buffer[48];
    // The year is padded to four digits: year 5 writes "0005-03-07".
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

std::string isoText(const Day &day) {
    const int year = static_cast<int>(day.year());
    // Years the stored form cannot hold give the empty text.
    if (year < 1 || year > 9999)
        return {};
    return isoText(year, static_cast<int>(static_cast<unsigned>(day.month())),
                   static_cast<int>(static_cast<unsigned>(day.day())));
}

std::optional<Day> readEngineDate(std::string_view text) {
    // Built once; both patterns need a four-digit year, and the day-first one accepts "7/3/2024"
    // as well as "07/03/2024".
    static const DatePattern iso = withPattern("yyyy-MM-dd");
    static const DatePattern dayFirst = withPattern("d/M/yyyy");
    std::optional<Day> day = readDate(text, iso);
    if (!day)
        day = readDate(text, dayFirst);
    // A negative year read with the '-' sign is refused too.
    if (!day || writtenYear(*day) < 1)
        return std::nullopt;
    return day;
}

std::optional<Day> readIsoDate(std::string_view text) {
    int numbers[3] = {};
    size_t pos = 0;
    for (size_t n = 0; n < 3; ++n) {
        // Between the numbers there must be exactly one punctuation character, so "2024–03–07"
        // with en dashes reads.
        if (n > 0 && (pos >= text.size() || !isPunctuation(nextCharacter(text, pos))))
            return std::nullopt;
        const size_t digits = n == 0 ? 4 : 2;
        // The numbers themselves must be 4, 2 and 2 ASCII digits.
        if (pos + digits > text.size() || !allDigits(text.substr(pos, digits)))
            return std::nullopt;
        for (size_t i = 0; i < digits; ++i)
            numbers[n] = numbers[n] * 10 + (text[pos + i] - '0');
        pos += digits;
    }
    // After the date, only a character that is not a digit may follow, and the rest is ignored:
    // "2024-03-07 10:00" reads, but "2024-03-071" is refused.
    if (pos < text.size() && isBmpDigit(nextCharacter(text, pos)))
        return std::nullopt;
    // Year 0000, and days the calendar lacks, are refused here.
    return storableDay(numbers[0], numbers[1], numbers[2]);
}

std::optional<Day> readDate(std::string_view text, const DatePattern &pattern) {
    return DateReader(text, pattern).read();
}

std::optional<Day> readTypedDate(std::string_view text, const DatePattern &shortDate) {
    // Any pattern without "yyyy" counts as having two-digit years.
    const bool twoDigitYears = shortDate.pattern.find("yyyy") == std::string::npos;
    if (std::optional<Day> day = readDate(text, shortDate)) {
        // Read as 19yy first, so 29/2/00 is refused as 1900 would refuse it.
        if (twoDigitYears && writtenYear(*day) < 1950) {
            // Years below 1950 move forward a century: with "d/M/yy", "5/3/24" first reads as 1924
            // and becomes 2024-03-05, while "5/3/75" stays 1975. If the day does not exist in the
            // later year, the last day of the month is used.
            const Day later = (day->year() + years(100)) / day->month() / day->day();
            *day = later.ok() ? later : Day{(day->year() + years(100)) / day->month() / last};
        }
        return day;
    }
    // Text that the short pattern refuses, such as "05/03/2024" against "dd/MM/yy", is tried again
    // with four-digit years; years read that way are not moved.
    if (twoDigitYears) {
        DatePattern wide = shortDate;
        // Continuing 4 bytes past each replacement skips the new "yyyy", so it is not widened
        // again.
        for (size_t at = wide.pattern.find("yy"); at != std::string::npos;
             at = wide.pattern.find("yy", at + 4))
            wide.pattern.replace(at, 2, "yyyy");
        if (std::optional<Day> day = readDate(text, wide))
            return day;
    }
    // As a last resort, an ISO-like date with any punctuation between the numbers.
    return readIsoDate(text);
}

std::string dateText(const Day &day, const DatePattern &pattern) {
    // The pattern is split into tokens on every call; time letters in a date pattern are written
    // as they stand.
    return formatted(tokensOf(pattern.pattern), pattern, &day, nullptr);
}

std::string timeText(const hh_mm_ss<seconds> &time, const DatePattern &pattern) {
    // Day letters in a time pattern are written as they stand.
    return formatted(tokensOf(pattern.pattern), pattern, nullptr, &time);
}

} // namespace engine
