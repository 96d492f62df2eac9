/*
 * Checks and imports the rows of a read sheet as clients, each with one property. checkRows
 * converts each mapped field's text with engine::convertText to collect refusals, builds a key for
 * each row that passes, looks up every key in one database query and marks later rows of the file
 * that repeat an earlier one. importRows runs that check again, then stores the Ready rows through
 * intake::storeClientWithProperty inside batch transactions that commit by count or by time. It
 * stops on a failure that is not the row's own or on a cancel, and then counts each outcome.
 * outcomeText and summaryLines turn the results into Spanish text.
 */
#include "import/client_import.h"

#include <array>
#include <chrono>
#include <optional>
#include <unordered_map>

#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/statement.h"
#include "engine/table_info.h"
#include "engine/text/convert.h"

namespace importer {

namespace {

using intake::IntakeField;
using intake::IntakeFieldInfo;

// The texts that tell one client with one property from another: the client's name, NIF and
// address, the property's type and address. Another desk's edits to phones, age or appraisal do not
// make a stored pair new.
constexpr std::array kClientKey = {&intake::NewClient::name,          &intake::NewClient::firstSurname,
                                   &intake::NewClient::secondSurname, &intake::NewClient::nif,
                                   &intake::NewClient::street,        &intake::NewClient::number,
                                   &intake::NewClient::postalCode,    &intake::NewClient::city};
constexpr std::array kPropertyKey = {&intake::NewProperty::type, &intake::NewProperty::street,
                                     &intake::NewProperty::number, &intake::NewProperty::postalCode,
                                     &intake::NewProperty::city};

// Each text is followed by '\x1f', so an empty field still takes a place: the key for name "Ana"
// starts "Ana\x1f", and one for an empty name starts "\x1f". The order here must match the columns
// findStoredPairs selects, or no stored pair would ever match.
std::string pairKey(const intake::IntakeEntry &entry) {
    std::string key;
    for (auto member : kClientKey)
        key += entry.client.*member + '\x1f';
    for (auto member : kPropertyKey)
        key += entry.property.*member + '\x1f';
    return key;
}

std::string quoted(const char *name) {
    return std::string("\"") + name + "\"";
}

// The same key read from the database for every stored pair; each found in `wanted` gets its client.
void findStoredPairs(engine::Database &db, std::unordered_map<std::string, std::int64_t> &wanted) {
    // With no key to look for, no query is run.
    if (wanted.empty())
        return;
    std::string sql = "SELECT c.\"NumeroCliente\"";
    for (auto member : kClientKey)
        sql += ", coalesce(c." + quoted(intake::clientColumnOf(member)) + ", '')";
    for (auto member : kPropertyKey)
        sql += ", coalesce(p." + quoted(intake::propertyColumnOf(member)) + ", '')";
    sql += " FROM " + quoted(intake::kClientTable) + " c JOIN " + quoted(intake::kPropertyTable) +
           " p ON p.\"NumeroCliente\" = c.\"NumeroCliente\" ORDER BY c.\"NumeroCliente\"";
    engine::ReadSnapshot snapshot(db);
    engine::Statement statement(db.connection(), sql, engine::Statement::ManyRows{});
    // Columns are read from 1, since column 0 is NumeroCliente.
    const int columns = int(kClientKey.size() + kPropertyKey.size());
    std::string key;
    while (statement.step()) {
        key.clear();
        for (int column = 1; column <= columns; ++column) {
            const engine::Value value = statement.column(column);
            // Only text adds characters; any other value adds just its separator, so later columns
            // keep their places in the key.
            if (const auto *text = std::get_if<std::string>(&value))
                key += *text;
            key += '\x1f';
        }
        // The check on 0 keeps the first match. Rows come ordered by NumeroCliente, so when
        // several clients hold the same pair, the lowest number is the one kept.
        if (const auto found = wanted.find(key); found != wanted.end() && found->second == 0)
            found->second = statement.columnKey(0, 0);
    }
}

// Each field's column as the schema declares it: what the store's record set converts its text to.
struct FieldColumn {
    IntakeField field;
    engine::ColumnSpec column;
};

// A field whose column table.find does not find (index below 0) is left out, so checkRows does not
// convert it.
std::vector<FieldColumn> fieldColumns(engine::Database &db) {
    std::vector<FieldColumn> columns;
    for (const IntakeFieldInfo &info : intake::intakeFields()) {
        const bool client = info.client != nullptr;
        const engine::TableInfo &table = db.tableInfo(client ? intake::kClientTable : intake::kPropertyTable);
        const int index = table.find(client ? intake::clientColumnOf(info.client)
                                            : intake::propertyColumnOf(info.property));
        if (index >= 0)
            columns.push_back({info.field, table.columns[size_t(index)]});
    }
    return columns;
}

// Goes through intake::intakeFields() in order. A field that is not listed gives the empty text.
std::string textOf(const intake::IntakeEntry &entry, IntakeField field) {
    for (const IntakeFieldInfo &info : intake::intakeFields())
        if (info.field == field)
            return info.client ? entry.client.*info.client : entry.property.*info.property;
    return {};
}

// A failure of the row itself, which the next row does not meet: a value the database refuses.
bool isRowsOwnFailure(const engine::EngineError &error) {
    switch (error.number()) {
    case engine::err::kConstraint:
    case engine::err::kConversion:
    case engine::err::kFieldTooSmall:
    case engine::err::kRequired:
    case engine::err::kCannotUpdateField:
        return true;
    default:
        return false;
    }
}

// The limits that close a batch in importRows: the pairs it holds, or the time since it was
// opened.
constexpr size_t kBatchPairs = 1000;
constexpr auto kBatchTime = std::chrono::milliseconds(200);

} // namespace

// When two columns map to the same field, the lowest one wins. A field no column maps to, or a row
// shorter than the mapping, gives the empty text.
intake::IntakeEntry entryOf(const sheets::SheetRow &row, const ColumnMapping &mapping) {
    return intake::intakeEntry([&](IntakeField field) {
        for (size_t column = 0; column < mapping.size() && column < row.cells.size(); ++column)
            if (mapping[column] == field)
                return row.cells[column];
        return std::string();
    });
}

std::vector<RowResult> checkRows(engine::Database &db, const sheets::Sheet &sheet,
                                 const ColumnMapping &mapping) {
    const std::vector<FieldColumn> columns = fieldColumns(db);
    std::vector<RowResult> results(sheet.rows.size());
    std::unordered_map<std::string, std::int64_t> stored; // pair key -> client, 0 while not found
    std::unordered_map<std::string, std::int64_t> firstLine;
    std::vector<std::string> keys(sheet.rows.size());
    for (size_t i = 0; i < sheet.rows.size(); ++i) {
        const sheets::SheetRow &row = sheet.rows[i];
        RowResult &result = results[i];
        // A problem the sheet reader found refuses the row before any of its values is looked at.
        if (!row.problem.empty()) {
            result = {RowOutcome::Refused, row.problem, 0};
            continue;
        }
        bool anyValue = false;
        // Only the cells of mapped columns count, so a row whose data sits only in unmapped
        // columns is refused.
        for (size_t column = 0; column < mapping.size() && column < row.cells.size(); ++column)
            anyValue = anyValue || (mapping[column] && !row.cells[column].empty());
        if (!anyValue) {
            result = {RowOutcome::Refused, "La fila no tiene ningún dato en las columnas que se importan.",
                      0};
            continue;
        }
        const intake::IntakeEntry entry = entryOf(row, mapping);
        std::string reasons;
        for (const FieldColumn &field : columns) {
            try {
                // The converted value is not used; only a throw matters. Every failing field of
                // the row is gathered into one reason, not just the first.
                engine::convertText(field.column, textOf(entry, field.field));
            } catch (const engine::EngineError &error) {
                std::string where = fieldTitle(field.field);
                // The reason names the file's header and the 1-based column when a mapped column
                // has a header; otherwise it uses the field's own title.
                for (size_t column = 0; column < mapping.size(); ++column)
                    if (mapping[column] == field.field && column < sheet.header.size())
                        where = "«" + sheet.header[column] + "» (columna " + std::to_string(column + 1) + ")";
                reasons += (reasons.empty() ? "" : " ") + (where + ": " + error.text());
            }
        }
        if (!reasons.empty()) {
            result = {RowOutcome::Refused, reasons, 0};
            continue;
        }
        // Only rows that pass get a key; the others keep an empty one, but the second loop skips
        // them because their outcome is not Ready.
        keys[i] = pairKey(entry);
        stored.emplace(keys[i], 0);
    }
    findStoredPairs(db, stored);
    for (size_t i = 0; i < sheet.rows.size(); ++i) {
        if (results[i].outcome != RowOutcome::Ready)
            continue;
        if (const std::int64_t client = stored[keys[i]]) {
            results[i] = {RowOutcome::AlreadyStored,
                          "Ya estaba en la base de datos (cliente " + std::to_string(client) +
                              ", con la misma propiedad): no se importa otra vez.",
                          client};
        } else if (const auto [first, isNew] = firstLine.emplace(keys[i], sheet.rows[i].line); !isNew) {
            results[i] = {RowOutcome::Repeated,
                          "Repite la fila " + std::to_string(first->second) + ": no se importa dos veces.",
                          0};
        }
    }
    return results;
}

ImportOutcome importRows(engine::Database &db, const sheets::Sheet &sheet, const ColumnMapping &mapping,
                         const data::ProgressFn &progress, const std::atomic<bool> *cancel) {
    ImportOutcome outcome;
    // The outcomes from this check decide which rows the loop stores; only Ready rows are stored.
    outcome.rows = checkRows(db, sheet, mapping);
    const auto total = std::int64_t(sheet.rows.size());
    // The pairs go in batches: each pair is whole in its own savepoint (the store's transaction, nested),
    // and a batch commits after kBatchPairs pairs or kBatchTime, so that a commit's disk sync is shared
    // and other desks wait for the write lock no longer than that.
    std::optional<engine::Transaction> batch;
    auto batchStarted = std::chrono::steady_clock::now();
    std::vector<size_t> inBatch;
    // After a failed commit, every row of the batch stays Ready with client 0, and the loop's
    // condition on stopped ends the import.
    const auto commitBatch = [&] {
        if (!batch)
            return;
        try {
            batch->commit();
        } catch (const engine::EngineError &error) {
            outcome.stopped = error.text();
        }
        batch.reset();
        for (size_t i : inBatch) {
            RowResult &row = outcome.rows[i];
            if (outcome.stopped.empty())
                row.outcome = RowOutcome::Stored;
            else
                row.client = 0; // not stored, or not known: a new import tells
        }
        inBatch.clear();
    };
    for (size_t i = 0; i < sheet.rows.size() && outcome.stopped.empty(); ++i) {
        if (progress)
            progress({"filas", std::int64_t(i), total});
        RowResult &row = outcome.rows[i];
        if (row.outcome != RowOutcome::Ready)
            continue;
        // Cancel is checked only when a Ready row comes up. The pairs already in the open batch
        // are still committed by the commitBatch call after the loop.
        if (cancel && cancel->load()) {
            outcome.cancelled = true;
            break;
        }
        const intake::IntakeEntry entry = entryOf(sheet.rows[i], mapping);
        try {
            // The batch opens lazily at the first Ready row after a commit, and its clock starts
            // then.
            if (!batch) {
                batch.emplace(db);
                batchStarted = std::chrono::steady_clock::now();
            }
            row.client = intake::storeClientWithProperty(db, entry.client, entry.property);
            inBatch.push_back(i);
        } catch (const engine::EngineError &error) {
            if (!isRowsOwnFailure(error)) {
                outcome.stopped = error.text();
                // The row that failed also stays Ready, so it counts as not reached.
                batch.reset(); // rolled back: the batch's rows stay to be imported
                for (size_t j : inBatch)
                    outcome.rows[j].client = 0;
                inBatch.clear();
                break;
            }
            // This row is not added to inBatch, so the open batch goes on and still commits the
            // pairs before and after it.
            row = {RowOutcome::Refused, error.text(), 0};
        }
        // Checked after every Ready row, refused or not. For example, the 1000th pair commits at
        // once, and a batch opened more than 200 ms ago commits with whatever it holds.
        if (inBatch.size() >= kBatchPairs || std::chrono::steady_clock::now() - batchStarted >= kBatchTime)
            commitBatch();
    }
    // Commits the last partial batch. After a stop the batch has already been reset, so this does
    // nothing.
    commitBatch();
    if (progress)
        progress({"filas", total, total});
    // After a normal run every Ready row has become Stored or Refused, so a row still Ready here
    // means a cancel or a stop. It gets a note and counts as notReached.
    for (RowResult &row : outcome.rows) {
        if (row.outcome == RowOutcome::Ready && (outcome.cancelled || !outcome.stopped.empty()))
            row.reason = outcome.cancelled ? "se canceló la importación antes de llegar a ella."
                                           : "la importación se detuvo antes de llegar a ella.";
        switch (row.outcome) {
        case RowOutcome::Stored:
            ++outcome.stored;
            break;
        case RowOutcome::AlreadyStored:
            ++outcome.alreadyStored;
            break;
        case RowOutcome::Repeated:
            ++outcome.repeated;
            break;
        case RowOutcome::Refused:
            ++outcome.refused;
            break;
        case RowOutcome::Ready:
            ++outcome.notReached;
            break;
        }
    }
    return outcome;
}

// A Ready row with no reason is a previewed row that would be stored; with a reason, it is one the
// import did not reach.
std::string outcomeText(const RowResult &row) {
    switch (row.outcome) {
    case RowOutcome::Stored:
        return "Importada (cliente " + std::to_string(row.client) + ")";
    case RowOutcome::AlreadyStored:
    case RowOutcome::Repeated:
        return "No importada: " + row.reason;
    case RowOutcome::Refused:
        return "Rechazada: " + row.reason;
    case RowOutcome::Ready:
        break;
    }
    return row.reason.empty() ? "Correcta" : "Sin importar: " + row.reason;
}

std::vector<std::string> summaryLines(const ImportOutcome &outcome) {
    // Picks singular or plural: 1 gives "1 fila" and 3 gives "3 filas".
    const auto rows = [](std::int64_t n) { return std::to_string(n) + (n == 1 ? " fila" : " filas"); };
    std::vector<std::string> lines;
    lines.push_back("Importados " + std::to_string(outcome.stored) + " clientes con su propiedad.");
    if (outcome.alreadyStored)
        lines.push_back("Ya estaban en la base de datos, y no se han importado otra vez: " +
                        rows(outcome.alreadyStored) + ".");
    if (outcome.repeated)
        lines.push_back("Repiten otra fila anterior del archivo: " + rows(outcome.repeated) + ".");
    if (outcome.refused)
        lines.push_back("Rechazadas: " + rows(outcome.refused) + ".");
    if (outcome.cancelled)
        lines.push_back("Importación cancelada: quedan sin importar " + rows(outcome.notReached) +
                        " correctas; al importar de nuevo el archivo se importan solo ellas.");
    // outcome.stored counts only the batches committed before the stop.
    if (!outcome.stopped.empty())
        // The error speaks of the batch it stopped; the pairs committed before it stay stored.
        lines.push_back("La importación se ha detenido: " + outcome.stopped +
                        " Lo importado antes sigue guardado (" + std::to_string(outcome.stored) +
                        " clientes). Quedan sin importar " + rows(outcome.notReached) +
                        " correctas; al importar de nuevo el archivo se importan solo ellas.");
    return lines;
}

} // namespace importer
