#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sheets {

// A file that cannot be read as a spreadsheet; the text is Spanish and names what is wrong.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One row under the header, each cell as UTF-8 text as the file shows it.
struct SheetRow {
    std::int64_t line = 0; // where it starts: the csv line, or the sheet's row number (the header's is 1)
    std::vector<std::string> cells; // as many as the header has
    std::string problem;            // why the row could not be read whole (Spanish); empty when it could
};

// A spreadsheet's first sheet: its first row that is not blank as the header, then the rows after it;
// blank rows are left out.
struct Sheet {
    std::vector<std::string> header;
    std::vector<SheetRow> rows;
    std::string format; // how it was read, for the user: "CSV (UTF-8, separado por «;»)", "XLSX"
};

// Reads `path` as xlsx or csv, told apart by its content, not its name. Throws ReadError for a file
// that is neither (an old .xls, a picture, a damaged or cut xlsx), one that cannot be opened, or one
// with no header row.
Sheet readSheet(const std::string &path);

} // namespace sheets
