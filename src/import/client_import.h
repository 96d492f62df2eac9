#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "data/progress.h"
#include "import/column_mapping.h"
#include "sheets/read_sheet.h"

namespace engine {
class Database;
}

namespace importer {

// What becomes of a row of the file.
enum class RowOutcome {
    Ready,         // checked: it would be stored (before the import), or was not reached (after it)
    Stored,        // stored now, the client with its property
    AlreadyStored, // the database holds the same client with the same property: not stored again
    Repeated,      // an earlier row of the file is the same client with the same property
    Refused,       // a value the intake would refuse, or a row the file does not hold whole
};

struct RowResult {
    RowOutcome outcome = RowOutcome::Ready;
    std::string reason;      // Spanish: why it was refused, or the note on a row left out
    std::int64_t client = 0; // Stored, AlreadyStored: the client's NumeroCliente
};

// The client and property a row makes: each mapped cell's text unchanged, the fields no column fills
// empty.
intake::IntakeEntry entryOf(const sheets::SheetRow &row, const ColumnMapping &mapping);

// Checks every row as the intake's store would take it, without storing: each field's text converted
// to its column as the store's record sets convert it (lengths, numbers, dates, yes/no), each refusal
// in Spanish after the file's header; and whether the database already holds the pair (the client's
// name, NIF and address, and the property's type and address, all the same) or an earlier row holds it.
std::vector<RowResult> checkRows(engine::Database &db, const sheets::Sheet &sheet,
                                 const ColumnMapping &mapping);

struct ImportOutcome {
    std::vector<RowResult> rows; // by the sheet's rows
    std::int64_t stored = 0, alreadyStored = 0, repeated = 0, refused = 0, notReached = 0;
    bool cancelled = false;
    std::string stopped; // why it stopped before the end (the database's message); empty if it did not
};

// Checks the rows again (another desk may have stored some since a preview), then stores each ready
// row through the intake's own store, the client with its property in one transaction, in the file's
// order. Pairs are committed a batch at a time (a thousand, or a fifth of a second), each pair whole
// inside its batch. A row the database refuses at its store is Refused and the next goes on; a failure
// that is not the row's (the database gone, the disk full) stops the import, as `cancel` does between
// two rows: every pair committed so far stays whole, the rest stay Ready, and a new import of the
// same file skips what went in (AlreadyStored). `progress` counts the rows ("filas").
ImportOutcome importRows(engine::Database &db, const sheets::Sheet &sheet, const ColumnMapping &mapping,
                         const data::ProgressFn &progress = {}, const std::atomic<bool> *cancel = nullptr);

// The lines that tell the user how it went: rows stored, already there, refused, left out, and why it
// stopped.
std::vector<std::string> summaryLines(const ImportOutcome &outcome);

// The outcome of each row in a word or two, then its reason: "Importada (cliente 12)", "Rechazada: ...".
std::string outcomeText(const RowResult &row);

} // namespace importer
