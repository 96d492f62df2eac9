// The .xlsx format through libxlsxwriter, in its constant-memory mode: each row goes to disk as it is
// added, so a million rows take no more memory than ten.
#include <algorithm>
#include <cmath>
#include <xlsxwriter.h>

#include "sheets/sheet_writer.h"

namespace sheets {

namespace {

// A sheet holds 1,048,576 rows, the header's included; more rows continue on another sheet.
constexpr lxw_row_t kSheetRows = 1048576;
constexpr double kWidestColumn = 60; // characters: longer text wraps onto the next screenful, not this
constexpr double kNarrowestColumn = 6;
// Excel's dates begin in 1900: an earlier day is written as text.
constexpr int kFirstDateYear = 1900;

size_t characters(const std::string &text) {
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

class XlsxSheet : public SheetFormat {
public:
    XlsxSheet(const std::string &path, const std::vector<std::string> &headers, const std::string &title)
        : path_(path), headers_(headers), widths_(headers.size(), kNarrowestColumn) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        workbook_ = workbook_new_opt(path.c_str(), &options);
        if (!workbook_)
            throw SheetError("No se puede escribir «" + path + "».");
        header_ = workbook_add_format(workbook_);
        format_set_bold(header_);
        date_ = workbook_add_format(workbook_);
        format_set_num_format(date_, "dd/mm/yyyy");
        dateTime_ = workbook_add_format(workbook_);
        format_set_num_format(dateTime_, "dd/mm/yyyy hh:mm:ss");
        title_ = sheetName(title.empty() ? std::string("Hoja") : title);
        for (size_t i = 0; i < headers.size(); ++i)
            widen(i, characters(headers[i]));
        startSheet();
    }
    ~XlsxSheet() override {
        if (workbook_)
            lxw_workbook_free(workbook_); // not closed: nothing more is written
    }

    void addRow(const std::vector<Cell> &row) override {
        if (row_ == kSheetRows)
            startSheet();
        for (size_t i = 0; i < row.size(); ++i)
            write(static_cast<lxw_col_t>(i), row[i]);
        ++row_;
    }

    void close() override {
        for (lxw_worksheet *sheet : sheets_)
            for (size_t i = 0; i < widths_.size(); ++i)
                worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i),
                                     std::min(widths_[i] + 2, kWidestColumn), nullptr);
        const lxw_error error = workbook_close(workbook_); // frees it, whatever the outcome
        workbook_ = nullptr;
        if (error != LXW_NO_ERROR)
            throw SheetError("No se puede escribir «" + path_ + "»: " + lxw_strerror(error) + ".");
    }

private:
    // Sheet names: at most 31 characters, none of []:*?/\ .
    static std::string sheetName(std::string name) {
        for (char &c : name)
            if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos)
                c = '_';
        std::string kept;
        size_t count = 0;
        for (size_t i = 0; i < name.size(); ++i) {
            const bool starts = (static_cast<unsigned char>(name[i]) & 0xC0) != 0x80;
            if (starts && ++count > 28) // room for " 2" and beyond
                break;
            kept += name[i];
        }
        return kept;
    }

    void startSheet() {
        const std::string name = sheets_.empty() ? title_ : title_ + " " + std::to_string(sheets_.size() + 1);
        lxw_worksheet *sheet = workbook_add_worksheet(workbook_, name.c_str());
        if (!sheet)
            throw SheetError("No se puede escribir «" + path_ + "».");
        worksheet_freeze_panes(sheet, 1, 0);
        sheets_.push_back(sheet);
        sheet_ = sheet;
        row_ = 0;
        for (size_t i = 0; i < headers_.size(); ++i)
            check(worksheet_write_string(sheet_, 0, lxw_col_t(i), headers_[i].c_str(), header_));
        row_ = 1;
    }

    void widen(size_t column, size_t chars) {
        widths_[column] = std::max(widths_[column], static_cast<double>(chars));
    }

    void writeText(lxw_col_t column, const std::string &text) {
        if (text.empty())
            return;
        check(worksheet_write_string(sheet_, row_, column, text.c_str(), nullptr));
        widen(column, characters(text));
    }

    void write(lxw_col_t column, const Cell &cell) {
        if (const auto *n = std::get_if<std::int64_t>(&cell)) {
            check(worksheet_write_number(sheet_, row_, column, static_cast<double>(*n), nullptr));
            widen(column, std::to_string(*n).size());
        } else if (const auto *x = std::get_if<double>(&cell)) {
            if (!std::isfinite(*x))
                return;
            check(worksheet_write_number(sheet_, row_, column, *x, nullptr));
            widen(column, std::min<size_t>(csvText(cell).size(), 16));
        } else if (const auto *text = std::get_if<std::string>(&cell)) {
            writeText(column, *text);
        } else if (const auto *date = std::get_if<Date>(&cell)) {
            if (date->year < kFirstDateYear)
                return writeText(column, csvText(cell));
            lxw_datetime at{date->year, date->month, date->day, 0, 0, 0};
            check(worksheet_write_datetime(sheet_, row_, column, &at, date_));
            widen(column, 10);
        } else if (const auto *time = std::get_if<DateTime>(&cell)) {
            if (time->date.year < kFirstDateYear)
                return writeText(column, csvText(cell));
            lxw_datetime at{time->date.year, time->date.month, time->date.day,
                            time->hour,      time->minute,     static_cast<double>(time->second)};
            check(worksheet_write_datetime(sheet_, row_, column, &at, dateTime_));
            widen(column, 19);
        } else if (const auto *yes = std::get_if<bool>(&cell)) {
            check(worksheet_write_boolean(sheet_, row_, column, *yes, nullptr));
            widen(column, 9); // "VERDADERO" in a Spanish spreadsheet
        }
    }

    void check(lxw_error error) const {
        if (error != LXW_NO_ERROR)
            throw SheetError("No se puede escribir «" + path_ + "»: " + lxw_strerror(error) + ".");
    }

    std::string path_;
    std::vector<std::string> headers_;
    std::vector<double> widths_;
    std::string title_;
    lxw_workbook *workbook_ = nullptr;
    lxw_format *header_ = nullptr, *date_ = nullptr, *dateTime_ = nullptr;
    std::vector<lxw_worksheet *> sheets_;
    lxw_worksheet *sheet_ = nullptr;
    lxw_row_t row_ = 0;
};

} // namespace

std::unique_ptr<SheetFormat> xlsxSheet(const std::string &temporary, const std::vector<std::string> &headers,
                                       const std::string &title) {
    return std::make_unique<XlsxSheet>(temporary, headers, title);
}

} // namespace sheets
