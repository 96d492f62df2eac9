#include "data/export_database.h"

#include <filesystem>
#include <functional>

#include "data/copy_figures.h"
#include "data/create_database.h"
#include "data/queues.h"
#include "data/schema_names.h"
#include "data/schema_steps.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/sqlite/sqlite_util.h"
#include "engine/table_info.h"

namespace data {

namespace {

// How many rows go by between two words to `progress`.
constexpr std::int64_t kRowsPerProgress = 4096;

// The file's triggers refuse a key given by hand and count every row into recuentos: while the rows
// arrive with their keys they are dropped, then made again from their own text, and the queues are
// counted once.
void loadWithoutTriggers(sqlite3 *db, const std::string &file, const std::function<void()> &load) {
    std::string drop, create;
    {
        engine::Statement triggers(engine::prepareOnFile(
            db, "SELECT name, sql FROM sqlite_schema WHERE type = 'trigger' ORDER BY name", file));
        while (triggers.step()) {
            drop +=
                "DROP TRIGGER " + engine::quoteIdentifier(std::get<std::string>(triggers.column(0))) + ";\n";
            create += std::get<std::string>(triggers.column(1)) + ";\n";
        }
    }
    engine::execute(db, drop, file);
    load();
    engine::execute(db, create, file);
    for (const Queue &queue : kQueues) {
        if (!queue.kept)
            continue;
        engine::Statement count(engine::prepareOnFile(db,
                                                      "UPDATE recuentos SET filas = (SELECT count(*) FROM " +
                                                          engine::quoteIdentifier(queue.view) +
                                                          ") WHERE vista = ?1",
                                                      file));
        count.bind(1, std::string(queue.view));
        count.step();
    }
}

// Every row of one table, keys included, read through a cursor of the snapshot.
void copyTableToFile(engine::Connection &server, sqlite3 *db, const std::string &file, const DataTable &table,
                     Progress done, const ProgressFn &progress) {
    const engine::TableInfo info = server.readTableInfo(table.name);
    std::string columns, values;
    for (const engine::ColumnSpec &column : info.columns) {
        columns += (columns.empty() ? "" : ", ") + engine::quoteIdentifier(column.name);
        values += (values.empty() ? "?" : ", ?") + std::to_string(&column - info.columns.data() + 1);
    }
    engine::Statement rows(server,
                           "SELECT " + columns + " FROM " + engine::quoteIdentifier(table.name) +
                               " ORDER BY " + engine::quoteIdentifier(table.counter),
                           engine::Statement::ManyRows{});
    engine::Statement insert(engine::prepareOnFile(db,
                                                   "INSERT INTO " + engine::quoteIdentifier(table.name) +
                                                       " (" + columns + ") VALUES (" + values + ")",
                                                   file));
    const int count = static_cast<int>(info.columns.size());
    while (rows.step()) {
        for (int i = 0; i < count; ++i)
            insert.bind(i + 1, rows.column(i));
        insert.step();
        insert.reset();
        if (++done.done % kRowsPerProgress == 0 && progress)
            progress(done);
    }
    if (progress)
        progress(done);
}

// The file's counter gives `next` next: past the keys, and past the numbers of rows deleted on the
// server.
void setFileCounter(sqlite3 *db, const std::string &file, const DataTable &table, std::int64_t next) {
    engine::Statement drop(engine::prepareOnFile(db, "DELETE FROM sqlite_sequence WHERE name = ?1", file));
    drop.bind(1, std::string(table.name));
    drop.step();
    if (next <= 1)
        return;
    engine::Statement set(
        engine::prepareOnFile(db, "INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)", file));
    set.bind(1, std::string(table.name));
    set.bind(2, next - 1);
    set.step();
}

} // namespace

CheckReport exportServerToFile(const std::string &connection, const std::string &file,
                               const ProgressFn &progress) {
    const auto server = engine::openConnectionTo(connection);
    server->beginRead();
    const CopyFigures onServer = serverFigures(*server); // the snapshot's first reading fixes it
    CheckReport report;
    report.lines.push_back("Servidor: " + server->name());
    report.lines.push_back("Archivo: " + file);
    // Compared and checked under its work name: only a whole, sound file gets the name asked for.
    const bool kept = fillNewFile(file, [&](const std::string &work) {
        {
            const engine::SqliteFile db = engine::openConnection(work);
            engine::execute(db.get(), "BEGIN IMMEDIATE;\n" + fileSchemaSql(), file);
            // A failure closes the connection, which rolls back; fillNewFile then removes the file.
            loadWithoutTriggers(db.get(), file, [&] {
                for (size_t i = 0; i < kDataTables.size(); ++i) {
                    copyTableToFile(*server, db.get(), file, kDataTables[i],
                                    {kDataTables[i].name, 0, onServer.rows[i]}, progress);
                    setFileCounter(db.get(), file, kDataTables[i], onServer.nextCounters[i]);
                }
            });
            engine::execute(db.get(), "COMMIT", file);
            engine::execute(db.get(), "PRAGMA journal_mode = WAL", file);
        }
        server->endRead();
        {
            const engine::SqliteFile db = engine::openConnection(work, engine::FileAccess::readOnly);
            compareFigures(report, fileFigures(db.get(), file), onServer, CopyDirection::serverToFile);
        }
        addCopyCheck(report, checkDatabase(work), "en el archivo", "Comprobación del archivo: correcta");
        return report.ok;
    });
    if (!kept)
        report.lines.push_back("No se deja el archivo '" + file + "'.");
    return report;
}

} // namespace data
