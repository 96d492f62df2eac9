/*
 * Folds UTF-8 text for the finder's searches, lower-casing ASCII letters and replacing the
 * two-byte Latin-1 letters that have a base letter in kLatin1Base. appendFolded does the work;
 * foldForSearch wraps it; the SQLite function registered by registerContainsFunction folds each
 * column with it and looks for the needle. foldSql builds the matching SQL expression from the
 * same table, so server-side and local folding map the same letters.
 */
#include "engine/text/text_fold.h"

#include <sqlite3.h>

#include <cstdint>

namespace engine {

namespace {

// The Latin-1 letters U+00C0..U+00FF, written in UTF-8 as 0xC3 followed by 0x80..0xBF: the base
// letter of each, or 0 for those kept (Æ, ×, Þ, ß, æ, ÷, þ; the capitals among them lower-cased).
constexpr char kLatin1Base[65] = "aaaaaa\0ceeeeiiiidnooooo\0ouuuuy\0\0aaaaaa\0ceeeeiiiidnooooo\0ouuuuy\0y";

} // namespace

void appendFolded(std::string_view text, std::string &out) {
    // Works byte by byte: ASCII is lower-cased, a 0xC3 lead followed by a continuation byte is
    // looked up at next - 0x80, and every other byte is copied as it is, so other multi-byte
    // characters pass through unchanged.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : static_cast<char>(c);
            continue;
        }
        // A 0xC3 at the very end, or followed by a byte outside 0x80..0xBF, falls through and is
        // copied alone.
        if (c == 0xC3 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0xBF) {
                ++i;
                if (const char base = kLatin1Base[next - 0x80]) {
                    out += base;
                } else {
                    out += static_cast<char>(0xC3);
                    // Æ and Þ have lower-case forms 0x20 further on; × and ß and the small ones do not.
                    out += static_cast<char>(next == 0x86 || next == 0x9E ? next + 0x20 : next);
                }
                continue;
            }
        }
        out += static_cast<char>(c);
    }
}

std::string foldForSearch(std::string_view text) {
    std::string folded;
    // Folding never lengthens the text: ASCII stays one byte and each two-byte letter becomes one
    // or two bytes, so this reserve is enough.
    folded.reserve(text.size());
    appendFolded(text, folded);
    return folded;
}

namespace {

void containsFunction(sqlite3_context *context, int argc, sqlite3_value **argv) {
    // The text is fetched before its byte count, the order SQLite asks for; a null needle reads as
    // empty, which any column with text contains.
    const auto *needleText = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const std::string_view needle(needleText ? needleText : "",
                                  static_cast<size_t>(sqlite3_value_bytes(argv[0])));
    // One buffer per thread, cleared and reused for every column and call.
    thread_local std::string folded;
    for (int i = 1; i < argc; ++i) {
        // NULL columns are skipped; numbers reach the fold as the text sqlite3_value_text gives
        // for them.
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            continue;
        const auto *text = sqlite3_value_text(argv[i]);
        if (!text)
            continue;
        folded.clear();
        appendFolded(std::string_view(reinterpret_cast<const char *>(text),
                                      static_cast<size_t>(sqlite3_value_bytes(argv[i]))),
                     folded);
        // The first column that contains the needle ends the search with 1; 0 only when none does.
        if (folded.find(needle) != std::string::npos) {
            sqlite3_result_int(context, 1);
            return;
        }
    }
    sqlite3_result_int(context, 0);
}

} // namespace

int registerContainsFunction(sqlite3 *db) {
    // An argument count of -1 lets the function take any number of columns.
    return sqlite3_create_function_v2(db, kContainsFunction, -1,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                      containsFunction, nullptr, nullptr, nullptr);
}

std::string foldSql(const std::string &textExpression) {
    std::string from, to;
    // Each character added to `from` is one two-byte letter and the matching character of `to` is
    // its base, so translate() pairs them by position; letters the table keeps are left out and
    // stay as they are.
    for (unsigned next = 0x80; next <= 0xBF; ++next) {
        if (const char base = kLatin1Base[next - 0x80]) {
            from += static_cast<char>(0xC3);
            from += static_cast<char>(next);
            to += base;
        }
    }
    return "translate(lower(" + textExpression + "), '" + from + "', '" + to + "')";
}

} // namespace engine
