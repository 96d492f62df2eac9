#pragma once
#include <string_view>

#include "sheets/read_sheet.h"

namespace sheets {

// A csv file's bytes as a sheet. The encoding is UTF-8 (a byte order mark or not) when the bytes are
// valid UTF-8, Windows-1252 otherwise; the separator is the one of ';', tab and ',' that the header
// line holds most often outside quotes (';' first on a tie). Fields are quoted as RFC 4180 says ("" is
// a quote inside quotes; quoted fields may hold separators and line ends); lines end in CRLF, LF or CR.
// A row with another number of fields than the header gets a problem; so does a last line cut short
// (no line end, and fewer fields than the header or quotes left open), which a program still writing
// the file leaves behind.
Sheet readCsv(std::string_view bytes);

} // namespace sheets
