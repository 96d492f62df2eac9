/*
 * Turns CSV bytes into a Sheet. readCsv strips a UTF-8 byte order mark, keeps the bytes if they
 * are valid UTF-8 and otherwise converts them from Windows-1252, then picks the separator from the
 * header line. RecordReader hands out one record per call, keeping its position and line count
 * between calls. readCsv skips blank records, takes the first other one as the header, and fits
 * each later one to the header's width, with a problem text when the count differs or the last
 * line is cut.
 */
#include "sheets/csv_reader.h"

#include <array>
#include <string>

namespace sheets {

namespace {

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUtf8(std::string_view bytes) {
    // A byte below 0x80 stands alone. A lead byte fixes how many continuation bytes follow and the
    // range of the first one; any other byte fails, including C0, C1, F5 to FF and a stray
    // continuation byte.
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned char low = 0x80, high = 0xBF; // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            // After E0 the second byte must be at least A0, which rejects overlong forms; after ED
            // it must be at most 9F, which rejects surrogates. F0 and F4 do the same for four-byte
            // forms and the U+10FFFF limit.
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // Too few bytes remain: a two-byte lead as the last byte leaves size - i equal to 1, and 1
        // <= 1 fails.
        if (bytes.size() - i <= size_t(more))
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + size_t(k)]);
            if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF))
                return false;
        }
        i += size_t(more) + 1;
    }
    return true;
}

// Encodes values below 0x10000 only, which covers everything fromWindows1252 passes; for 0xE9 it
// writes C3 A9.
void appendUtf8(std::string &out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Windows-1252 as UTF-8: Latin-1 but for 0x80-0x9F, where it has its own characters (the five bytes it
// leaves unassigned stay the control characters of the same number, as Windows itself maps them).
std::string fromWindows1252(std::string_view bytes) {
    // Indexed by byte - 0x80 for bytes 0x80 to 0x9F; bytes from 0xA0 up are taken as their own
    // code points.
    static constexpr std::array<char16_t, 32> kHigh = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80)
            out += byte;
        else
            appendUtf8(out, c < 0xA0 ? char32_t(kHigh[c - 0x80]) : char32_t(c));
    }
    return out;
}

// The separator the header line uses most often outside quotes; ';' when it has none (one column).
char separatorOf(std::string_view text) {
    // Only the first line counts, because the scan stops at a line end outside quotes. Quotes
    // pause the counting, so a header of "a;b",c counts one comma and no semicolon.
    int semicolons = 0, tabs = 0, commas = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r'))
            break;
        else if (!quoted && c == ';')
            ++semicolons;
        else if (!quoted && c == '\t')
            ++tabs;
        else if (!quoted && c == ',')
            ++commas;
    }
    // Ties go to ';' and then to tab over comma.
    if (semicolons >= tabs && semicolons >= commas)
        return ';';
    return tabs >= commas ? '\t' : ',';
}

const char *separatorName(char separator) {
    return separator == ';'   ? "separado por «;»"
           : separator == ',' ? "separado por «,»"
                              : "separado por tabuladores";
}

struct Record {
    std::int64_t line = 0;
    std::vector<std::string> fields;
    bool openQuote = false; // the text ended inside quotes
    bool lineEnded = false; // a line end closed it
};

// RFC 4180 records, one at a time, from the start of `text`.
class RecordReader {
public:
    RecordReader(std::string_view text, char separator) : text_(text), separator_(separator) {}
    bool atEnd() const { return at_ >= text_.size(); }

    // Reads up to a line end outside quotes or to the end of the text. A quote opens quoting only
    // at a field's start. Inside quotes, a doubled quote gives one quote and a single quote closes
    // quoting, so "ab"c reads as abc. The last field is always pushed, so an empty line yields one
    // empty field.
    Record next() {
        Record record;
        record.line = line_;
        std::string field;
        bool inQuotes = false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (inQuotes) {
                if (c != '"') {
                    countLine(c);
                    field += c;
                } else if (at_ < text_.size() && text_[at_] == '"') {
                    field += '"';
                    ++at_;
                } else {
                    inQuotes = false;
                }
            } else if (c == '"' && field.empty()) {
                inQuotes = true;
            } else if (c == separator_) {
                record.fields.push_back(std::move(field));
                field.clear();
            } else if (c == '\n' || c == '\r') {
                // CRLF counts as one line end, so it leaves no empty record after it.
                if (c == '\r' && at_ < text_.size() && text_[at_] == '\n')
                    ++at_;
                ++line_;
                record.lineEnded = true;
                break;
            } else {
                // A quote inside a field that did not start with one is taken as it is.
                field += c;
            }
        }
        record.openQuote = inQuotes;
        record.fields.push_back(std::move(field));
        return record;
    }

private:
    // Counts line ends inside quoted fields so that later records keep their true line numbers; a
    // CR followed by LF is left for the LF to count.
    void countLine(char c) {
        if (c == '\n' || (c == '\r' && (at_ >= text_.size() || text_[at_] != '\n')))
            ++line_;
    }
    std::string_view text_;
    char separator_;
    size_t at_ = 0;
    std::int64_t line_ = 1;
};

// An empty line or a line holding only "" is blank; a lone open quote is not.
bool isBlank(const Record &record) {
    return record.fields.size() == 1 && record.fields.front().empty() && !record.openQuote;
}

} // namespace

Sheet readCsv(std::string_view bytes) {
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // With a byte order mark the text is taken as UTF-8 without checking it.
    const bool bom = bytes.substr(0, kBom.size()) == kBom;
    if (bom)
        bytes.remove_prefix(kBom.size());
    const bool utf8 = bom || isUtf8(bytes);
    // converted must outlive text and the reader, which only view it.
    std::string converted;
    if (!utf8)
        converted = fromWindows1252(bytes);
    const std::string_view text = utf8 ? bytes : std::string_view(converted);

    const char separator = separatorOf(text);
    Sheet sheet;
    sheet.format =
        std::string("CSV (") + (utf8 ? "UTF-8" : "Windows-1252") + ", " + separatorName(separator) + ")";
    RecordReader reader(text, separator);
    while (!reader.atEnd()) {
        Record record = reader.next();
        if (isBlank(record))
            continue;
        if (sheet.header.empty()) {
            sheet.header = std::move(record.fields);
            continue;
        }
        const size_t columns = sheet.header.size();
        SheetRow row;
        row.line = record.line;
        const size_t count = record.fields.size();
        // cut uses the count before trimming. A short line that does end in a line end is not cut
        // and gets the column-count problem instead. Open quotes run to the end of the text, so
        // only the last record can have them.
        const bool cut = record.openQuote || (!record.lineEnded && count < columns);
        // Empty fields past the header's last column (a separator at the end of the line) say nothing.
        while (record.fields.size() > columns && record.fields.back().empty())
            record.fields.pop_back();
        if (record.openQuote)
            row.problem = "La última línea está cortada: se abren comillas que no se cierran (el archivo "
                          "parece incompleto).";
        else if (cut)
            row.problem = "La última línea está cortada: tiene " + std::to_string(count) + " de las " +
                          std::to_string(columns) + " columnas (el archivo parece incompleto).";
        else if (record.fields.size() != columns)
            row.problem = "La fila tiene " + std::to_string(count) + " columnas y la cabecera " +
                          std::to_string(columns) + ".";
        // With a three-column header, a;b;c; trims to three fields with no problem. a;b;c;d gets
        // the message with 4 and 3, then loses d here. a;b gets a problem too and is padded with
        // one empty cell.
        record.fields.resize(columns);
        row.cells = std::move(record.fields);
        sheet.rows.push_back(std::move(row));
    }
    // This also happens when every line is blank.
    if (sheet.header.empty())
        throw ReadError(
            "El archivo no tiene ninguna fila: le falta la cabecera con los nombres de las columnas.");
    return sheet;
}

} // namespace sheets
