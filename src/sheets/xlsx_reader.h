#pragma once
#include <string>

#include "sheets/read_sheet.h"

namespace sheets {

// The first sheet of an xlsx workbook (a zip of XML parts) as text cells: shared and inline strings as
// they are, numbers as a Spanish user writes them (a decimal comma, "185000", "1,5"), cells whose format
// is a date as YYYY-MM-DD (both of Excel's day counts, 1900 and 1904), booleans as VERDADERO/FALSO,
// errors as their text (#N/A). Cells missing from a row are empty. Throws ReadError for a zip without
// a workbook, and for a damaged or cut file.
Sheet readXlsx(const std::string &path);

} // namespace sheets
