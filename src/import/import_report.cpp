/*
 * Builds an import's report: a path beside the source file, and a sheet that repeats every read
 * row with two more columns, its line and its outcome text.
 */
#include "import/import_report.h"

#include <cctype>
#include <filesystem>

#include "sheets/sheet_writer.h"

namespace importer {

std::string reportPathFor(const std::string &source) {
    const std::filesystem::path path(source);
    std::string ending = path.extension().string();
    for (char &c : ending)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // Any other ending, or none, gives .csv. "Datos.XLSX" becomes "Datos-informe.xlsx" and
    // "datos.txt" becomes "datos-informe.csv".
    if (ending != ".xlsx")
        ending = ".csv";
    return (path.parent_path() / (path.stem().string() + "-informe" + ending)).string();
}

void writeReport(const std::string &path, const sheets::Sheet &sheet, const ImportOutcome &outcome) {
    std::vector<std::string> header = sheet.header;
    header.push_back("Fila");
    header.push_back("Resultado");
    sheets::SheetWriter writer(path, header, "Informe");
    std::vector<sheets::Cell> cells;
    for (size_t i = 0; i < sheet.rows.size(); ++i) {
        cells.assign(sheet.rows[i].cells.begin(), sheet.rows[i].cells.end());
        // Short rows are padded with default cells and long ones are cut to the header's width, so
        // Fila and Resultado always fall under their own headings.
        cells.resize(sheet.header.size());
        cells.emplace_back(std::int64_t{sheet.rows[i].line});
        // Expects outcome.rows to match sheet.rows index for index.
        cells.emplace_back(outcomeText(outcome.rows[i]));
        writer.addRow(cells);
    }
    writer.finish();
}

} // namespace importer
