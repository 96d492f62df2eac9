/*
 * Gathers the figures by which a copy between a SQLite file and a server is judged, and turns them
 * into report lines. fileFigures reads a file through prepareOnFile and serverFigures reads a
 * Connection. Both fill one CopyFigures with entries in kDataTables order, plus the queue lengths
 * from recuentos. compareFigures walks the two structures index by index. Each figure becomes a
 * line with the source's value when the two agree, or a problem when they differ. addCopyCheck
 * adds another check's errors or its clean line to the same report.
 */
#include "data/copy_figures.h"

#include "data/server_database.h"
#include "engine/connection.h"
#include "engine/sqlite/sqlite_util.h"
#include "engine/statement.h"

namespace data {

namespace {

constexpr const char *kRecuentos = "SELECT \"vista\", \"filas\" FROM \"recuentos\"";

// Maps every recuentos row from vista to filas, with -1 as columnKey's fallback for filas. A view
// name that repeats keeps the last row read.
std::map<std::string, std::int64_t> lengths(engine::Statement &recuentos) {
    std::map<std::string, std::int64_t> lengths;
    while (recuentos.step())
        lengths[std::get<std::string>(recuentos.column(0))] = recuentos.columnKey(1, -1);
    return lengths;
}

std::string countOf(const DataTable &table) {
    return "SELECT count(*) FROM " + engine::quoteIdentifier(table.name);
}

// Equal figures add `line` as given. Different ones add a problem naming both numbers: what
// "clientes, filas", 12 and 11 gives "clientes, filas: 12 en el archivo y 11 en el servidor".
void compare(CheckReport &report, const std::string &what, std::int64_t onFile, std::int64_t onServer,
             const std::string &line) {
    if (onFile == onServer)
        report.lines.push_back(line);
    else
        addProblem(report, what + ": " + std::to_string(onFile) + " en el archivo y " +
                               std::to_string(onServer) + " en el servidor");
}

} // namespace

CopyFigures fileFigures(sqlite3 *db, const std::string &file) {
    CopyFigures figures;
    for (size_t i = 0; i < kDataTables.size(); ++i) {
        const DataTable &table = kDataTables[i];
        figures.rows[i] = engine::queryNumber(db, countOf(table), file);
        // The next number is one past the larger of sqlite_sequence's seq and the table's highest
        // key, each 0 when absent. For example, seq 15 after deletions and a highest key of 12
        // give 16, and an empty table with no sequence row gives 1.
        engine::Statement last(engine::prepareOnFile(
            db,
            "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0), "
            "coalesce((SELECT max(" +
                engine::quoteIdentifier(table.counter) + ") FROM " + engine::quoteIdentifier(table.name) +
                "), 0))",
            file));
        last.bind(1, std::string(table.name));
        last.step();
        figures.nextCounters[i] = last.columnKey(0, 0) + 1;
    }
    engine::Statement recuentos(engine::prepareOnFile(db, kRecuentos, file));
    figures.queueLengths = lengths(recuentos);
    return figures;
}

CopyFigures serverFigures(engine::Connection &server) {
    CopyFigures figures;
    for (size_t i = 0; i < kDataTables.size(); ++i) {
        const DataTable &table = kDataTables[i];
        engine::Statement count(server, countOf(table));
        count.step();
        figures.rows[i] = count.columnKey(0, 0);
        // The server's next number comes from nextCounterValue, so the two sides are compared on
        // the same meaning.
        figures.nextCounters[i] = nextCounterValue(server, table.name, table.counter);
    }
    engine::Statement recuentos(server, kRecuentos);
    figures.queueLengths = lengths(recuentos);
    return figures;
}

void compareFigures(CheckReport &report, const CopyFigures &onFile, const CopyFigures &onServer,
                    CopyDirection direction) {
    // The side the data came from supplies the numbers in the lines written when both sides agree.
    const bool fromFile = direction == CopyDirection::fileToServer;
    const CopyFigures &source = fromFile ? onFile : onServer;
    for (size_t i = 0; i < kDataTables.size(); ++i) {
        const DataTable &table = kDataTables[i];
        compare(report, std::string(table.name) + ", filas", onFile.rows[i], onServer.rows[i],
                std::string(table.name) + ": " + std::to_string(source.rows[i]) + " filas");
        compare(report, std::string("siguiente ") + table.counter, onFile.nextCounters[i],
                onServer.nextCounters[i],
                std::string("Siguiente ") + table.counter + ": " + std::to_string(source.nextCounters[i]));
    }
    const auto &other = fromFile ? onServer.queueLengths : onFile.queueLengths;
    int differences = 0;
    // Only the source's views are walked, and a view missing on the other side counts as -1, so it
    // is always reported. The swap keeps the file's number first in the message. The empty line is
    // never added, because compare is reached here only for unequal values.
    for (const auto &[view, length] : source.queueLengths) {
        const auto there = other.find(view);
        const std::int64_t otherLength = there == other.end() ? -1 : there->second;
        if (otherLength != length) {
            compare(report, "recuentos de " + view, fromFile ? length : otherLength,
                    fromFile ? otherLength : length, {});
            ++differences;
        }
    }
    // A single summary line stands for all queue lengths, and only when no view differed.
    if (differences == 0)
        report.lines.push_back(std::string("Recuentos de las colas: iguales a los del ") +
                               (fromFile ? "archivo" : "servidor"));
}

// A failed check contributes only its lines that start with "ERROR: ", with that 7-character
// prefix cut off and `where` put in front. A passing check contributes just `clean`.
void addCopyCheck(CheckReport &report, const CheckReport &check, const std::string &where,
                  const std::string &clean) {
    for (const std::string &line : check.lines)
        if (!check.ok && line.rfind("ERROR: ", 0) == 0)
            addProblem(report, where + ": " + line.substr(7));
    if (check.ok)
        report.lines.push_back(clean);
}

} // namespace data
