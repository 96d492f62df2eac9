/*
 * Writes a queue's rows out to a spreadsheet file. exportQueue opens the database, holds one read
 * snapshot until it returns, reads the queue's kept length in that snapshot, and prepares the
 * queue's ordered statement from recordSource. It works out each result column's kind once with
 * kindsOf, then turns each stepped row into cells with cellOf and hands them to a SheetWriter.
 * Progress is reported every 4096 rows and once more just before finish. queueNamed maps a user's
 * name to its kQueues entry.
 */
#include "data/queue_export.h"

#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/sqlite/sqlite_util.h"
#include "engine/statement.h"
#include "engine/table_info.h"
#include "engine/text/value_text.h"

namespace data {

namespace {

// How many rows go by between two words to `progress`.
constexpr std::int64_t kRowsPerProgress = 4096;

// Each result column's kind, from the base column the view reads (an expression is text).
std::vector<engine::ColumnKind> kindsOf(engine::Database &db, engine::Statement &rows) {
    std::vector<engine::ColumnKind> kinds;
    for (int i = 0; i < rows.columnCount(); ++i) {
        engine::ColumnKind kind = engine::ColumnKind::Text;
        // A column with no origin, such as an expression, keeps the Text kind set above.
        if (const std::optional<engine::ColumnOrigin> origin = rows.columnOrigin(i)) {
            const engine::TableInfo &table = db.tableInfo(origin->table);
            // find gives a negative index when the table has no such column, and then Text stays.
            if (const int column = table.find(origin->column); column >= 0)
                kind = table.columns[size_t(column)].kind;
        }
        kinds.push_back(kind);
    }
    return kinds;
}

// The length the database keeps for the queue, in the same snapshot (0 when it keeps none).
std::int64_t keptLength(engine::Database &db, const Queue &queue) {
    if (!queue.kept)
        return 0;
    const std::optional<engine::Value> rows =
        db.queryValue("SELECT filas FROM recuentos WHERE vista = ?1", {std::string(queue.view)});
    // A missing or non-integer count reads as 0, which Progress takes as a total not yet known.
    const auto *n = rows ? std::get_if<std::int64_t>(&*rows) : nullptr;
    return n ? *n : 0;
}

} // namespace

sheets::Cell cellOf(engine::Value value, engine::ColumnKind kind) {
    if (engine::isNull(value))
        return {};
    // A yes/no column whose value arrives as text skips this branch and stays text below.
    if (kind == engine::ColumnKind::YesNo && !std::holds_alternative<std::string>(value))
        return engine::isYes(value);
    if (auto *text = std::get_if<std::string>(&value)) {
        // Only exact ISO dates become dates: "YYYY-MM-DD" is 10 characters long, while one with a
        // time part is longer and stays text.
        if (kind == engine::ColumnKind::Date)
            if (const std::optional<engine::Day> day = engine::readIsoDate(*text); day && text->size() == 10)
                return sheets::Date{int(day->year()), int(unsigned(day->month())), int(unsigned(day->day()))};
        return std::move(*text);
    }
    if (const auto *n = std::get_if<std::int64_t>(&value))
        return *n;
    return std::get<double>(value);
}

const Queue &queueNamed(const std::string &name) {
    // The names of all queues, comma-separated, for the error text; they are complete only when no
    // queue matched.
    std::string known;
    for (const Queue &queue : kQueues) {
        if (engine::sameName(queue.view, name))
            return queue;
        known += (known.empty() ? "" : ", ") + std::string(queue.view);
    }
    throw engine::EngineError(engine::err::kObjectNotFound,
                              "No hay ninguna cola «" + name + "». Las colas son: " + known + ".");
}

ExportReport exportQueue(const std::string &location, const Queue &queue, const std::string &file,
                         const ProgressFn &progress) {
    // The format is checked before any connection is opened, so a bad file name costs nothing.
    if (!sheets::formatOf(file))
        throw engine::EngineError(engine::err::kReadOnly, "«" + file +
                                                              "» no termina en .xlsx ni en .csv: no se sabe "
                                                              "en qué formato guardarlo.");
    const std::shared_ptr<engine::Database> db = engine::Database::open(location);
    engine::Connection &connection = db->connection();
    connection.beginRead();
    // The guard is declared after db, so endRead runs on every exit, a throwing progress included,
    // while the connection still exists.
    struct EndRead {
        engine::Connection &connection;
        ~EndRead() { connection.endRead(); }
    } endRead{connection};

    // The total comes from the same snapshot the statement reads, so it counts the rows that will
    // be written.
    Progress done{queue.view, 0, keptLength(*db, queue)};
    engine::Statement rows(connection, recordSource(queue).sql(db->backend()), engine::Statement::ManyRows{});
    const std::vector<engine::ColumnKind> kinds = kindsOf(*db, rows);
    ExportReport report;
    for (int i = 0; i < rows.columnCount(); ++i)
        report.columns.push_back(rows.columnName(i));
    try {
        sheets::SheetWriter sheet(file, report.columns, queue.caption);
        // One row buffer is reused, and each slot is overwritten for every row.
        std::vector<sheets::Cell> row(kinds.size());
        while (rows.step()) {
            for (size_t i = 0; i < kinds.size(); ++i)
                row[i] = cellOf(rows.column(int(i)), kinds[i]);
            sheet.addRow(row);
            // A queue of 10000 rows reports at 4096 and 8192, then 10000 after the loop.
            if (++done.done % kRowsPerProgress == 0 && progress)
                progress(done);
        }
        // The last word before the file appears: a caller that cancels there still leaves none.
        if (progress) {
            // The total is set to the count, so the last report is complete even when the kept
            // length was 0 or different.
            done.total = done.done;
            progress(done);
        }
        sheet.finish();
    } catch (const sheets::SheetError &e) {
        throw engine::EngineError(engine::err::kReadOnly, e.what());
    }
    report.rows = done.done;
    return report;
}

} // namespace data
