#pragma once
// Spreadsheet files written row by row: `.csv` as a Spanish spreadsheet opens it, or `.xlsx`.
//
//     sheets::SheetWriter sheet("/home/ana/pendientes.xlsx", {"Cliente", "Alta", "Aceptado"}, "Pendientes");
//     sheet.addRow({std::int64_t{7}, sheets::Date{2024, 3, 7}, true});
//     sheet.finish(); // the file appears, whole, only here
//
// The format is the file's ending (formatOf). Rows go to a work file in the same folder (`NAME.parcial-PID`,
// work_file.h), which finish() syncs and renames over the name; a writer destroyed (or abort()ed) before
// finish() removes it, so a cancelled or failed write leaves no file at all, and a killed writer's is
// removed by the next one in that folder. Throws SheetError, its text in Spanish.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace sheets {

struct Date {
    int year;
    int month; // 1..12
    int day;   // 1..31
    bool operator==(const Date &) const = default;
};
struct DateTime {
    Date date;
    int hour, minute, second;
    bool operator==(const DateTime &) const = default;
};

// A cell: empty, a whole number, a decimal number, text, a date, a date and time, or yes/no.
using Cell = std::variant<std::monostate, std::int64_t, double, std::string, Date, DateTime, bool>;

enum class Format { Csv, Xlsx };
// The format a file name's ending asks for (any case); nullopt for any other.
std::optional<Format> formatOf(const std::string &path);

class SheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One sheet of a kind; the writer below chooses it.
class SheetFormat {
public:
    virtual ~SheetFormat() = default;
    virtual void addRow(const std::vector<Cell> &row) = 0;
    virtual void close() = 0; // everything written to the temporary file
};

class SheetWriter {
public:
    // Starts the file `path` (format from its ending) with a header row; `title` names the sheet where
    // the format has names (at most 31 characters are kept). Throws SheetError for an unknown ending or
    // a folder that cannot be written.
    SheetWriter(const std::string &path, const std::vector<std::string> &headers,
                const std::string &title = {});
    ~SheetWriter(); // abort() unless finished
    SheetWriter(const SheetWriter &) = delete;
    SheetWriter &operator=(const SheetWriter &) = delete;

    // A row of as many cells as headers (missing ones are empty, extra ones dropped).
    void addRow(const std::vector<Cell> &row);
    // Completes the file, syncs it and puts it in place of `path` (replacing one there).
    void finish();
    // Drops everything: the temporary file goes, `path` is left as it was.
    void abort();

    Format format() const { return format_; }
    const std::string &temporaryPath() const { return temporary_; } // for tests: where rows go meanwhile

private:
    std::string path_, temporary_;
    Format format_;
    size_t columns_;
    std::unique_ptr<SheetFormat> sheet_;
    bool done_ = false;
};

// The formats themselves, writing into `temporary` (which exists, empty).
std::unique_ptr<SheetFormat> csvSheet(const std::string &temporary, const std::vector<std::string> &headers);
std::unique_ptr<SheetFormat> xlsxSheet(const std::string &temporary, const std::vector<std::string> &headers,
                                       const std::string &title);

// Why the system refused (an errno), in the program's language (its own text is English).
std::string systemCause(int error);

// A cell as the csv file writes it (no quoting): "12", "1234,5", "07/03/2024", "Sí".
std::string csvText(const Cell &cell);

} // namespace sheets
