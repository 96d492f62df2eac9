#pragma once
#include <string>

#include "import/client_import.h"

namespace importer {

// Where the report of an import of `source` goes: beside it, "<name>-informe" with the same ending
// (.xlsx for an xlsx, .csv otherwise).
std::string reportPathFor(const std::string &source);

// The report: every row of the file as it was read, with its line ("Fila") and what became of it
// ("Resultado": imported and its client, not imported again and why, refused and why). The user
// corrects the refused rows in it and imports it again: rows already imported are then recognised and
// skipped, and the two added columns fill no field. Written whole or not at all (temporary name, then
// renamed); throws sheets::SheetError.
void writeReport(const std::string &path, const sheets::Sheet &sheet, const ImportOutcome &outcome);

} // namespace importer
