// The .xlsx format written directly: a few small fixed parts and one sheet's XML made row by row and
// deflated as it goes (zip_writer.h), so a million rows take no more memory than ten. Strings are inline
// (no table of shared strings to keep), numbers plain values, dates day counts with a date style.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

#include "sheets/sheet_writer.h"
#include "sheets/zip_writer.h"

namespace sheets {

namespace {

// A sheet holds 1,048,576 rows, the header's included; more rows continue on another sheet, as they do
// when a sheet's XML nears the 4 GiB a part may hold.
constexpr std::int64_t kSheetRows = 1048576;
// sheetBytes_ counts only flushed pieces and is checked before each row, so the 256 MiB held back
// absorbs what is written after the check, besides the head.
constexpr std::uint64_t kSheetBytes = ZipWriter::kLargestPart - (std::uint64_t(1) << 28);
// Column widths are measured in characters and capped here.
constexpr double kWidestColumn = 60; // characters: longer text wraps onto the next screenful, not this
// Floor for every column, so short headers still get a usable width.
constexpr double kNarrowestColumn = 6;
// Excel's dates begin in 1900: an earlier day is written as text.
constexpr int kFirstDateYear = 1900;
// The sheet's XML goes to the compressing thread in pieces of about this size.
constexpr size_t kPieceBytes = 1 << 18;

// Styles, by their place in styles.xml's cellXfs.
constexpr const char *kHeaderStyle = "1", *kDateStyle = "2", *kDateTimeStyle = "3";

// The sheet overrides and the closing tag are appended in close(), once the number of sheets is
// known.
constexpr std::string_view kContentTypesStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";

// The package's root relationship, pointing at the workbook.
constexpr std::string_view kRootRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";

// Fonts: normal and bold; cell formats: normal, bold header, date, date and time.
constexpr std::string_view kStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"dd/mm/yyyy hh:mm:ss\"/></numFmts>"
    "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// The rest of each sheet's head is built by sheetHead.
constexpr std::string_view kSheetStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";

// UTF-8 characters, counted by skipping continuation bytes (10xxxxxx): "Sí" is 3 bytes but 2
// characters.
size_t characters(const std::string &text) {
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Column letters: 0 is A, 25 Z, 26 AA.
std::string columnName(size_t column) {
    // Bijective base 26, built from the right: column 27 gives n = 28, letter B, then n = 1,
    // letter A, so "AB".
    std::string name;
    for (size_t n = column + 1; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), char('A' + (n - 1) % 26));
    return name;
}

// Text for an XML attribute or element.
std::string escaped(const std::string &text) {
    // Used for sheet names inside double-quoted attributes; apostrophes need no escape there.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Days since 1899-12-30 (Excel's 1900 system, whose 1900-02-29 never was: earlier days count one less),
// the reader's count (xlsx_reader.cpp) the other way round.
std::int64_t serialDay(const Date &date) {
    using namespace std::chrono;
    // 1900-01-01 is 2 days past 1899-12-30 and drops to 1, while 1900-03-01 stays 61, matching
    // serialDateText's reading.
    const std::int64_t serial =
        (sys_days(year(date.year) / date.month / date.day) - sys_days(year(1899) / 12 / 30)).count();
    return serial < 61 ? serial - 1 : serial;
}

// Opens the existing work file, starts sheet 1, and appends each row's XML to piece_, which flush
// hands to the ZipWriter in large pieces. A sheet that reaches the row or byte limit is ended and
// a new one started, with the header repeated. close() ends the last sheet, adds the workbook,
// relationships, styles and content types that depend on the sheet count, finishes the zip and
// closes the descriptor.
class XlsxSheet : public SheetFormat {
public:
    XlsxSheet(const std::string &path, const std::vector<std::string> &headers, const std::string &title)
        : path_(path), headers_(headers), widths_(headers.size(), kNarrowestColumn) {
        // Without O_CREAT the file must already exist, as the work file does when the writer calls
        // this.
        fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0)
            throw SheetError("No se puede escribir «" + path + "»: " + systemCause(errno) + ".");
        zip_ = std::make_unique<ZipWriter>(fd_, path);
        title_ = sheetName(title.empty() ? std::string("Hoja") : title);
        for (size_t i = 0; i < headers.size(); ++i)
            widen(i, characters(headers[i]));
        // 64 KiB of slack above the flush size, so the row that crosses kPieceBytes usually fits
        // without reallocating.
        piece_.reserve(kPieceBytes + (1 << 16));
        startSheet();
    }
    ~XlsxSheet() override {
        // The ZipWriter is destroyed before the descriptor it writes to is closed.
        zip_.reset();
        if (fd_ >= 0)
            ::close(fd_);
    }

    void addRow(const std::vector<Cell> &row) override {
        // row_ counts the header, so each sheet holds the header plus 1,048,575 data rows.
        if (row_ == kSheetRows || sheetBytes_ >= kSheetBytes) {
            endSheet();
            startSheet();
        }
        ++row_;
        piece_ += "<row r=\"";
        appendNumber(row_);
        piece_ += "\">";
        bool skipped = false;
        // Once a cell is empty and skipped, the next written cell carries its reference.
        for (size_t i = 0; i < row.size(); ++i)
            skipped = !write(i, row[i], skipped);
        piece_ += "</row>";
        if (piece_.size() >= kPieceBytes)
            flush();
    }

    void close() override {
        endSheet();
        std::string types(kContentTypesStart), workbook, rels;
        workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                   "<bookViews><workbookView/></bookViews><sheets>";
        rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        // Sheet N is rIdN in the relationships; styles take the next id, sheets_ + 1.
        for (size_t i = 1; i <= sheets_; ++i) {
            const std::string n = std::to_string(i);
            types += "<Override PartName=\"/xl/worksheets/sheet" + n +
                     ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
                     "worksheet+xml\"/>";
            // Later sheets are "Title 2", "Title 3" and so on, which is why sheetName keeps at
            // most 28 characters.
            const std::string name = i == 1 ? title_ : title_ + " " + n;
            workbook += "<sheet name=\"" + escaped(name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
            rels +=
                "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" +
                n + ".xml\"/>";
        }
        types += "</Types>";
        workbook += "</sheets></workbook>";
        rels += "<Relationship Id=\"rId" + std::to_string(sheets_ + 1) +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                "Target=\"styles.xml\"/></Relationships>";
        zip_->addPart("xl/workbook.xml", workbook);
        zip_->addPart("xl/_rels/workbook.xml.rels", rels);
        zip_->addPart("xl/styles.xml", kStyles);
        zip_->addPart("_rels/.rels", kRootRels);
        zip_->addPart("[Content_Types].xml", types);
        zip_->finish();
        zip_.reset();
        // fd_ is cleared before close, so the destructor never closes it again, even if close
        // fails and throws here.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throw SheetError("No se puede escribir «" + path_ + "»: " + systemCause(errno) + ".");
    }

private:
    // Sheet names: at most 31 characters, none of []:*?/\ .
    static std::string sheetName(std::string name) {
        // Forbidden characters become '_': "Ventas 3/4" becomes "Ventas 3_4".
        for (char &c : name)
            if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos)
                c = '_';
        std::string kept;
        size_t count = 0;
        for (size_t i = 0; i < name.size(); ++i) {
            // Only lead bytes are counted and the cut comes before the 29th character's first
            // byte, so no UTF-8 character is split.
            const bool starts = (static_cast<unsigned char>(name[i]) & 0xC0) != 0x80;
            if (starts && ++count > 28) // room for " 2" and beyond
                break;
            kept += name[i];
        }
        return kept;
    }

    // The part's start, written last: its dimension and column widths are known only then. Room for it
    // is kept at the part's start: the longest it can be.
    std::string sheetHead(std::int64_t lastRow, bool widest = false) const {
        std::string head(kSheetStart);
        head += "<dimension ref=\"A1:" + columnName(std::max<size_t>(headers_.size(), 1) - 1) +
                std::to_string(lastRow) + "\"/>";
        head += "<sheetViews><sheetView ";
        // Only the first sheet is selected; sheets_ is the same when the reserved and the real
        // head are built.
        head += sheets_ == 1 ? "tabSelected=\"1\" " : "";
        // A frozen pane below row 1 keeps the header in view while scrolling.
        head += "workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
                "state=\"frozen\"/><selection pane=\"bottomLeft\"/></sheetView></sheetViews>"
                "<sheetFormatPr defaultRowHeight=\"15\"/>";
        if (!widths_.empty()) {
            head += "<cols>";
            for (size_t i = 0; i < widths_.size(); ++i) {
                // Characters to Excel's width: 7-pixel digits and 5 pixels of margin, in 256ths.
                const double characters = widest ? kWidestColumn : std::min(widths_[i] + 2, kWidestColumn);
                // With whole characters c, this is always c + 182/256: c = 8 gives 8.7109375, and
                // 60 gives 60.7109375, as long as any width's text, so the widest head is the
                // longest.
                const double width = std::floor((characters * 7 + 5) / 7 * 256) / 256;
                char number[32];
                const auto end = std::to_chars(number, number + sizeof number, width).ptr;
                head += "<col min=\"" + std::to_string(i + 1) + "\" max=\"" + std::to_string(i + 1) +
                        "\" width=\"" + std::string(number, end) + "\" customWidth=\"1\"/>";
            }
            head += "</cols>";
        }
        return head;
    }

    void startSheet() {
        ++sheets_;
        row_ = 0;
        sheetBytes_ = 0;
        // beginPart is given the length of the longest head this part can have; endSheet later
        // passes the real head, which is no longer.
        zip_->beginPart("xl/worksheets/sheet" + std::to_string(sheets_) + ".xml",
                        sheetHead(kSheetRows, true).size());
        piece_ += "<sheetData>";
        std::vector<Cell> header(headers_.begin(), headers_.end());
        // The header is row 1 of every sheet, so row_ is 1 once it is written.
        ++row_;
        piece_ += "<row r=\"1\">";
        for (size_t i = 0; i < header.size(); ++i) {
            piece_ += "<c s=\"";
            piece_ += kHeaderStyle;
            // Headers are bold (style 1) inline strings.
            piece_ += "\" t=\"inlineStr\"><is><t";
            appendText(headers_[i]);
            piece_ += "</t></is></c>";
        }
        piece_ += "</row>";
    }

    void endSheet() {
        piece_ += "</sheetData></worksheet>";
        flush();
        // Built with the real last row, so the dimension covers exactly the written rows.
        zip_->endPart(sheetHead(row_));
    }

    void flush() {
        // Counts the uncompressed XML handed to the zip, which is what the part limit is about.
        sheetBytes_ += piece_.size();
        zip_->write(piece_);
        // Restores the reserved capacity whenever piece_ has less after the write.
        if (piece_.capacity() < kPieceBytes)
            piece_.reserve(kPieceBytes + (1 << 16));
    }

    void widen(size_t column, size_t chars) {
        // Widths only grow, tracking the widest content in each column.
        widths_[column] = std::max(widths_[column], static_cast<double>(chars));
    }

    template <typename Number> size_t appendNumber(Number n) {
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        piece_.append(digits, end);
        // The count of characters written, used as the cell's width.
        return size_t(end - digits);
    }

    // The cell's start: its place only after an empty cell (otherwise it is the next one).
    void cellStart(size_t column, bool skipped, const char *style, const char *type) {
        piece_ += "<c";
        // Without r a cell sits right after the previous one, which is how readXlsx places it too.
        if (skipped) {
            piece_ += " r=\"";
            piece_ += columnName(column);
            appendNumber(row_);
            piece_ += '"';
        }
        if (style) {
            piece_ += " s=\"";
            piece_ += style;
            piece_ += '"';
        }
        if (type) {
            piece_ += " t=\"";
            piece_ += type;
            piece_ += '"';
        }
        piece_ += '>';
    }

    // Text inside <t>: the tag's end first (keeping spaces at either end), then the escaped characters.
    // Control characters travel as _xHHHH_ (ECMA-376's ST_Xstring), and so does a '_' that would read
    // as the start of one.
    void appendText(const std::string &text) {
        const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        // xml:space="preserve" keeps leading or trailing spaces, tabs and line breaks that XML
        // readers would otherwise trim.
        piece_ +=
            !text.empty() && (space(text.front()) || space(text.back())) ? " xml:space=\"preserve\">" : ">";
        const size_t n = text.size();
        for (size_t i = 0; i < n; ++i) {
            const char c = text[i];
            const auto u = static_cast<unsigned char>(c);
            // Bytes 0x20 and above pass unchanged, including every byte of multi-byte UTF-8
            // characters.
            if (u >= 0x20 && c != '&' && c != '<' && c != '>' && c != '_') {
                piece_ += c;
            } else if (c == '&') {
                piece_ += "&amp;";
            } else if (c == '<') {
                piece_ += "&lt;";
            } else if (c == '>') {
                piece_ += "&gt;";
            } else if (c == '_') {
                const bool looksEscaped =
                    i + 6 < n && text[i + 1] == 'x' && text[i + 6] == '_' &&
                    std::all_of(text.begin() + long(i) + 2, text.begin() + long(i) + 6,
                                [](char h) { return std::isxdigit(static_cast<unsigned char>(h)); });
                // User text "_x0041_" would be read back as an escape; writing "_x005F_x0041_"
                // keeps it literal.
                piece_ += looksEscaped ? "_x005F_" : "_";
            } else if (c == '\t' || c == '\n') {
                // Tab and newline are kept as they are; '\r' and the other control bytes take the
                // escape below.
                piece_ += c;
            } else {
                static constexpr char kHex[] = "0123456789ABCDEF";
                // A byte below 0x20 becomes _x00HH_: '\r' (0x0D) is written as _x000D_.
                piece_ += "_x00";
                piece_ += kHex[u >> 4];
                piece_ += kHex[u & 0xF];
                piece_ += '_';
            }
        }
    }

    // Writes a cell; false when it is empty (nothing written).
    bool write(size_t column, const Cell &cell, bool skipped) {
        if (const auto *n = std::get_if<std::int64_t>(&cell)) {
            cellStart(column, skipped, nullptr, nullptr);
            piece_ += "<v>";
            // Integers carry no style, and their width is their digit count.
            widen(column, appendNumber(*n));
            piece_ += "</v></c>";
        } else if (const auto *x = std::get_if<double>(&cell)) {
            if (!std::isfinite(*x))
                return false;
            cellStart(column, skipped, nullptr, nullptr);
            piece_ += "<v>";
            // Double widths are capped at 16 characters, since a shortest form can run long.
            widen(column, std::min<size_t>(appendNumber(*x), 16));
            piece_ += "</v></c>";
        } else if (const auto *text = std::get_if<std::string>(&cell)) {
            if (text->empty())
                return false;
            cellStart(column, skipped, nullptr, "inlineStr");
            piece_ += "<is><t";
            appendText(*text);
            piece_ += "</t></is></c>";
            widen(column, characters(*text));
        } else if (const auto *date = std::get_if<Date>(&cell)) {
            if (date->year < kFirstDateYear)
                return write(column, csvText(cell), skipped);
            cellStart(column, skipped, kDateStyle, nullptr);
            piece_ += "<v>";
            appendNumber(serialDay(*date));
            piece_ += "</v></c>";
            widen(column, 10);
        } else if (const auto *time = std::get_if<DateTime>(&cell)) {
            if (time->date.year < kFirstDateYear)
                return write(column, csvText(cell), skipped);
            cellStart(column, skipped, kDateTimeStyle, nullptr);
            piece_ += "<v>";
            // The time is a fraction of the day: 12:00:00 is 43200 / 86400, that is 0.5.
            const int seconds = time->hour * 3600 + time->minute * 60 + time->second;
            appendNumber(double(serialDay(time->date)) + seconds / 86400.0);
            piece_ += "</v></c>";
            widen(column, 19);
        } else if (const auto *yes = std::get_if<bool>(&cell)) {
            cellStart(column, skipped, nullptr, "b");
            piece_ += *yes ? "<v>1</v></c>" : "<v>0</v></c>";
            widen(column, 9); // "VERDADERO" in a Spanish spreadsheet
        } else {
            // The empty alternative writes nothing.
            return false;
        }
        return true;
    }

    std::string path_;
    std::vector<std::string> headers_;
    std::vector<double> widths_;
    std::string title_;
    int fd_ = -1;
    std::unique_ptr<ZipWriter> zip_;
    std::string piece_;
    size_t sheets_ = 0;
    std::int64_t row_ = 0;
    std::uint64_t sheetBytes_ = 0;
};

} // namespace

std::unique_ptr<SheetFormat> xlsxSheet(const std::string &temporary, const std::vector<std::string> &headers,
                                       const std::string &title) {
    // The work file's path, headers and title go straight to the XlsxSheet constructor.
    return std::make_unique<XlsxSheet>(temporary, headers, title);
}

} // namespace sheets
