/*
 * Reads the whole file, then tells the format from its first bytes. The zip signature sends it to
 * readXlsx, which opens the path itself. An old Excel signature, a UTF-16 byte order mark, or a
 * zero byte in the first 64 KiB throws ReadError. Anything else is read as CSV.
 */
#include "sheets/read_sheet.h"

#include <fstream>
#include <iterator>
#include <string_view>

#include "sheets/csv_reader.h"
#include "sheets/xlsx_reader.h"

namespace sheets {

namespace {

constexpr std::string_view kZip = "PK\x03\x04";
constexpr std::string_view kOldExcel = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ReadError("No se puede abrir el archivo '" + path + "'.");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw ReadError("No se puede leer el archivo '" + path + "'.");
    return bytes;
}

} // namespace

Sheet readSheet(const std::string &path) {
    const std::string bytes = fileBytes(path);
    const std::string_view start = std::string_view(bytes).substr(0, 8);
    if (start.substr(0, kZip.size()) == kZip)
        return readXlsx(path);
    if (start == kOldExcel)
        throw ReadError("El archivo es un libro de Excel antiguo (.xls): guárdelo como .xlsx o como CSV.");
    // This comes before the zero-byte test, because UTF-16 text is full of zero bytes and would
    // get the vaguer message.
    if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF")
        throw ReadError("El archivo es texto UTF-16: guárdelo como CSV UTF-8 o como .xlsx.");
    // Text has no zero bytes; pictures, documents and programs do.
    if (std::string_view(bytes).substr(0, 65536).find('\0') != std::string_view::npos)
        throw ReadError("El archivo no es una hoja de cálculo (CSV o XLSX).");
    return readCsv(bytes);
}

} // namespace sheets
