/*
 * Reads an xlsx workbook's first sheet into text rows. Zip pulls whole members out through
 * minizip, and walkXml feeds each XML member through expat with names cut to their local part.
 * Small handlers built on walkXml collect the shared strings, the date styles and where the first
 * sheet lives. readXlsx then walks the sheet XML once, carrying the current cell's state across
 * start, text and end events, and turns each cell into text by its type and style. The first
 * non-blank row becomes the header and every later row is fitted to its width.
 */
#include "sheets/xlsx_reader.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include <expat.h>
#include <minizip/unzip.h>

namespace sheets {

namespace {

// One shared error object, thrown by copy from every place where the zip or its XML cannot be
// read.
const ReadError kDamaged("El archivo XLSX está dañado o incompleto: no se puede leer.");

// The zip's members, read whole.
class Zip {
public:
    explicit Zip(const std::string &path) : zip_(unzOpen64(path.c_str())) {
        if (!zip_)
            throw kDamaged;
    }
    ~Zip() { unzClose(zip_); }
    Zip(const Zip &) = delete;
    Zip &operator=(const Zip &) = delete;

    // nullopt when there is no such member; throws when it is there but cannot be read whole.
    std::optional<std::string> member(const std::string &name) {
        // On success this also makes the member the current one, which unzOpenCurrentFile then
        // opens; "XL/Workbook.xml" finds "xl/workbook.xml".
        if (unzLocateFile(zip_, name.c_str(), 2) != UNZ_OK) // 2: names compared without regard to case
            return std::nullopt;
        if (unzOpenCurrentFile(zip_) != UNZ_OK)
            throw kDamaged;
        std::string bytes;
        char buffer[65536];
        int read = 0;
        // Reading stops at 0 (end) or a negative error code; `read` is kept so the error can be
        // checked after the member is closed.
        while ((read = unzReadCurrentFile(zip_, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, size_t(read));
        // A cut or damaged member fails its CRC here.
        if (unzCloseCurrentFile(zip_) != UNZ_OK || read < 0)
            throw kDamaged;
        return bytes;
    }

private:
    // Owned here and closed once in the destructor, which is why copying is deleted.
    unzFile zip_;
};

// What an XML part says, element by element, names without their namespace.
struct XmlEvents {
    std::function<void(std::string_view name, const char **attributes)> start;
    std::function<void(std::string_view name)> end;
    std::function<void(std::string_view text)> text;
};

// With '|' as the namespace separator, expat reports "uri|row", which gives "row"; names without a
// namespace come back whole.
std::string_view localName(const char *name) {
    const std::string_view full(name);
    const size_t bar = full.rfind('|');
    return bar == std::string_view::npos ? full : full.substr(bar + 1);
}

// The attribute of that local name, or nullptr.
const char *attribute(const char **attributes, std::string_view name) {
    // expat's attribute array alternates names and values and ends with a null pointer, hence the
    // step of two.
    for (const char **a = attributes; *a; a += 2)
        if (localName(a[0]) == name)
            return a[1];
    return nullptr;
}

void walkXml(const std::string &xml, XmlEvents &events) {
    // The parser is freed on every exit, including when a parse error throws below.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreateNS(nullptr, '|'), XML_ParserFree);
    // The handlers are captureless lambdas, so they convert to expat's plain function pointers and
    // find the events again through this user data.
    XML_SetUserData(parser.get(), &events);
    XML_SetElementHandler(
        parser.get(),
        [](void *data, const XML_Char *name, const XML_Char **attributes) {
            auto *e = static_cast<XmlEvents *>(data);
            if (e->start)
                e->start(localName(name), attributes);
        },
        [](void *data, const XML_Char *name) {
            auto *e = static_cast<XmlEvents *>(data);
            if (e->end)
                e->end(localName(name));
        });
    XML_SetCharacterDataHandler(parser.get(), [](void *data, const XML_Char *text, int length) {
        auto *e = static_cast<XmlEvents *>(data);
        if (e->text)
            e->text(std::string_view(text, size_t(length)));
    });
    // 16 MiB pieces, so each length passed as an int stays in range.
    constexpr size_t kChunk = 1 << 24; // XML_Parse takes an int length
    for (size_t at = 0;; at += kChunk) {
        // Clamping `at` keeps the subtraction from wrapping; for an empty string the first pass
        // has length 0 and `last` set, so expat still gets its final call and reports the missing
        // root element.
        const size_t length = std::min(kChunk, xml.size() - std::min(at, xml.size()));
        const bool last = at + length >= xml.size();
        if (XML_Parse(parser.get(), xml.data() + at, int(length), last) != XML_STATUS_OK)
            throw kDamaged;
        if (last)
            break;
    }
}

// Shared strings: each <si>, its <t> runs joined (phonetic runs, <rPh>, left out).
std::vector<std::string> sharedStrings(const std::string &xml) {
    std::vector<std::string> strings;
    bool inText = false;
    // A counter rather than a flag, so nested <rPh> elements close correctly.
    int phonetic = 0;
    XmlEvents events;
    events.start = [&](std::string_view name, const char **) {
        if (name == "si")
            strings.emplace_back();
        else if (name == "rPh")
            ++phonetic;
        else if (name == "t")
            inText = phonetic == 0 && !strings.empty();
    };
    events.end = [&](std::string_view name) {
        if (name == "rPh")
            --phonetic;
        else if (name == "t")
            inText = false;
    };
    events.text = [&](std::string_view text) {
        if (inText)
            strings.back() += text;
    };
    walkXml(xml, events);
    return strings;
}

// Whether a number format shows a date: Excel's built-in date formats, or a format code with day,
// month or year letters outside quotes, brackets and escapes.
bool isDateFormatCode(std::string_view code) {
    // Quoted text, bracketed parts such as colours, and the character after \, _ or * are skipped:
    // "0 \"d\"" is not a date, "dd/mm/yyyy" is one at its first d, and "hh:mm" also counts through
    // its m.
    bool quoted = false;
    int bracket = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == '\\' || c == '_' || c == '*')
            ++i;
        else if (c == '[')
            ++bracket;
        else if (c == ']')
            --bracket;
        else if (bracket == 0 && (c == 'd' || c == 'D' || c == 'y' || c == 'Y' || c == 'm' || c == 'M'))
            return true;
    }
    return false;
}

bool isBuiltInDateFormat(int id) {
    // These built-in number format ids count as dates without any numFmt in the file.
    return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

// For each cell style (cellXfs, by position): whether it shows a date.
std::vector<bool> dateStyles(const std::string &xml) {
    // Custom date ids are collected as numFmt elements go by, so only those seen before an xf can
    // mark it as a date.
    std::set<int> customDates;
    std::vector<bool> styles;
    // xf elements also appear in cellStyleXfs; only positions inside cellXfs match a cell's s
    // attribute.
    bool inCellXfs = false;
    XmlEvents events;
    events.start = [&](std::string_view name, const char **attributes) {
        if (name == "numFmt") {
            const char *id = attribute(attributes, "numFmtId");
            const char *code = attribute(attributes, "formatCode");
            if (id && code && isDateFormatCode(code))
                customDates.insert(std::atoi(id));
        } else if (name == "cellXfs") {
            inCellXfs = true;
        } else if (name == "xf" && inCellXfs) {
            const char *id = attribute(attributes, "numFmtId");
            // An xf without numFmtId is treated as format 0, not a date.
            const int format = id ? std::atoi(id) : 0;
            styles.push_back(isBuiltInDateFormat(format) || customDates.count(format) > 0);
        }
    };
    events.end = [&](std::string_view name) {
        if (name == "cellXfs")
            inCellXfs = false;
    };
    walkXml(xml, events);
    return styles;
}

// A day count as YYYY-MM-DD: from 1899-12-30 in the 1900 system (whose day 60, 1900-02-29, never was:
// days before it count from 1899-12-31), from 1904-01-01 in the 1904 one.
std::string serialDateText(double serial, bool from1904) {
    using namespace std::chrono;
    // floor drops the time of day: 45359.75 becomes 45359, and negatives round down.
    const auto whole = static_cast<long>(std::floor(serial));
    sys_days day = from1904 ? sys_days(year(1904) / 1 / 1) + days(whole)
                            : sys_days(year(1899) / 12 / 30) + days(whole < 61 ? whole + 1 : whole);
    // Day 60 has no calendar date, so its text is returned without the calculation above.
    if (!from1904 && whole == 60)
        return "1900-02-29";
    const year_month_day ymd(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()));
    return text;
}

// A number as a Spanish user writes it, which the engine reads back as the same number: whole ones
// in full, others in their shortest exact form with a decimal comma.
std::string numberText(std::string_view stored) {
    double value = 0;
    const auto [end, error] = std::from_chars(stored.data(), stored.data() + stored.size(), value);
    // Only a value parsed to its last character is reformatted; anything else comes back as
    // stored.
    if (error != std::errc() || end != stored.data() + stored.size())
        return std::string(stored);
    char text[64];
    // Whole values below 1e15 print in full with no exponent: a stored "1.85E5" becomes "185000".
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    // Otherwise the shortest form that reads back as the same double, with its point turned into a
    // comma: 1.5 becomes "1,5".
    const auto [last, problem] = std::to_chars(text, text + sizeof text, value);
    std::string written(text, problem == std::errc() ? last : text);
    for (char &c : written)
        if (c == '.')
            c = ',';
    return written;
}

// The zero-based column of a cell reference ("C7" is 2); -1 when it has none.
int columnOf(const char *reference) {
    if (!reference)
        return -1;
    int column = 0;
    const char *c = reference;
    // Letters count in bijective base 26: "AA7" gives 1·26 + 1 = 27, so column 26; lowercase or a
    // leading digit gives -1.
    for (; *c >= 'A' && *c <= 'Z'; ++c)
        column = column * 26 + (*c - 'A' + 1);
    return c == reference ? -1 : column - 1;
}

// Where the first sheet lives: the workbook's first <sheet>, through the workbook's relationships.
std::string firstSheetPart(Zip &zip, bool &from1904) {
    const std::optional<std::string> workbook = zip.member("xl/workbook.xml");
    if (!workbook)
        throw ReadError("El archivo es un ZIP pero no un libro XLSX: no tiene hoja de cálculo.");
    std::string relation;
    XmlEvents events;
    events.start = [&](std::string_view name, const char **attributes) {
        // Only the first <sheet> sets the relation; its r:id arrives as plain "id" once the
        // namespace is cut.
        if (name == "sheet" && relation.empty()) {
            if (const char *id = attribute(attributes, "id"))
                relation = id;
        } else if (name == "workbookPr") {
            const char *flag = attribute(attributes, "date1904");
            // date1904 may be written as "1" or "true"; any other value, or none, means the 1900
            // system.
            from1904 = flag && (std::string_view(flag) == "1" || std::string_view(flag) == "true");
        }
    };
    walkXml(*workbook, events);
    // Kept when the relationships member is missing or no relationship has that id.
    std::string target = "worksheets/sheet1.xml";
    if (const std::optional<std::string> relations = zip.member("xl/_rels/workbook.xml.rels")) {
        XmlEvents relationEvents;
        relationEvents.start = [&](std::string_view name, const char **attributes) {
            const char *id = attribute(attributes, "Id");
            const char *to = attribute(attributes, "Target");
            if (name == "Relationship" && id && to && id == relation)
                target = to;
        };
        walkXml(*relations, relationEvents);
    }
    // A target starting with '/' is taken from the package root; others are relative to xl/, so
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
    return target.front() == '/' ? target.substr(1) : "xl/" + target;
}

} // namespace

Sheet readXlsx(const std::string &path) {
    Zip zip(path);
    bool from1904 = false;
    const std::string sheetPart = firstSheetPart(zip, from1904);
    const std::optional<std::string> sheetXml = zip.member(sheetPart);
    // A sheet the workbook points to but the zip lacks counts as damage.
    if (!sheetXml)
        throw kDamaged;
    std::vector<std::string> strings;
    if (const auto xml = zip.member("xl/sharedStrings.xml"))
        strings = sharedStrings(*xml);
    std::vector<bool> dates;
    // Without styles.xml no style is a date, so every number stays a number.
    if (const auto xml = zip.member("xl/styles.xml"))
        dates = dateStyles(*xml);

    Sheet sheet;
    sheet.format = "XLSX";
    // The cell being read: its type, style, column and text.
    std::string type, text;
    // nextColumn places a cell that has no r attribute right after the previous one.
    int style = 0, column = 0, nextColumn = 0;
    bool inValue = false, inInline = false;
    std::int64_t rowNumber = 0;
    SheetRow row;
    XmlEvents events;
    events.start = [&](std::string_view name, const char **attributes) {
        if (name == "row") {
            const char *r = attribute(attributes, "r");
            // A row without r is numbered one after the previous row; that number becomes the
            // row's line.
            rowNumber = r ? std::atoll(r) : rowNumber + 1;
            row = SheetRow{.line = rowNumber, .cells = {}, .problem = {}};
            nextColumn = 0;
        } else if (name == "c") {
            const char *t = attribute(attributes, "t");
            const char *s = attribute(attributes, "s");
            type = t ? t : "n";
            style = s ? std::atoi(s) : 0;
            const int at = columnOf(attribute(attributes, "r"));
            column = at >= 0 ? at : nextColumn;
            nextColumn = column + 1;
            // Text is cleared per cell and gathered from <v> or from every run inside <is>.
            text.clear();
        } else if (name == "v") {
            inValue = true;
        } else if (name == "is") {
            inInline = true;
        }
    };
    events.text = [&](std::string_view chars) {
        if (inValue || inInline)
            text += chars;
    };
    events.end = [&](std::string_view name) {
        if (name == "v") {
            inValue = false;
        } else if (name == "is") {
            inInline = false;
        } else if (name == "c") {
            std::string cell;
            if (type == "s") {
                // A shared string index past the end of the table gives an empty cell.
                const size_t index = size_t(std::atoll(text.c_str()));
                cell = index < strings.size() ? strings[index] : std::string();
            } else if (type == "b") {
                // Only "1" is true; any other text reads as FALSO.
                cell = text == "1" ? "VERDADERO" : "FALSO";
            } else if (type == "n" && !text.empty()) {
                // The bounds check also rejects a negative s, which atoi can return.
                const bool isDate = style >= 0 && size_t(style) < dates.size() && dates[size_t(style)];
                double serial = 0;
                const auto parsed = std::from_chars(text.data(), text.data() + text.size(), serial);
                // A value that does not parse as a number is never treated as a date and goes to
                // numberText unchanged.
                cell =
                    isDate && parsed.ec == std::errc() ? serialDateText(serial, from1904) : numberText(text);
            } else if (type == "d") {
                // An ISO date cell keeps its date only: "2024-03-07T10:00:00" becomes
                // "2024-03-07".
                cell = text.substr(0, 10);
            } else {
                cell = text; // str, inlineStr, e
            }
            // The row grows to reach the cell's column, and skipped columns stay empty strings.
            if (row.cells.size() <= size_t(column))
                row.cells.resize(size_t(column) + 1);
            row.cells[size_t(column)] = std::move(cell);
        } else if (name == "row") {
            bool blank = true;
            for (const std::string &cell : row.cells)
                blank = blank && cell.empty();
            // Blank rows are dropped wherever they are, even before the header.
            if (blank)
                return;
            if (sheet.header.empty()) {
                sheet.header = std::move(row.cells);
                return;
            }
            // Later rows are padded with empty cells or cut to the header's width.
            row.cells.resize(sheet.header.size());
            sheet.rows.push_back(std::move(row));
        }
    };
    walkXml(*sheetXml, events);
    // Raised when every row was blank or there were no rows at all.
    if (sheet.header.empty())
        throw ReadError(
            "La hoja no tiene ninguna fila: le falta la cabecera con los nombres de las columnas.");
    return sheet;
}

} // namespace sheets
