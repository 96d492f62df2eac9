/*
 * Copies an agency database from a SQLite file onto a server. migrateToServer first refuses an
 * unhealthy file. It then opens a FileSnapshot, whose open read transaction keeps the copy and the
 * file's figures on one state. In one server transaction it refuses a database that already has
 * tables, creates the schema, and streams each table with COPY while the rules are off, setting
 * each counter. After the commit it runs ANALYZE, compares freshly read server figures with the
 * file's, and adds the server's own check.
 */
#include "data/migrate_database.h"

#include <map>
#include <utility>

#include "data/copy_figures.h"
#include "data/schema_names.h"
#include "data/schema_steps.h"
#include "data/server_database.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/sqlite/sqlite_util.h"
#include "engine/table_info.h"
#include "engine/text/value_text.h"

namespace data {

namespace {

// One moment of the file, for the copy and for the comparison after it.
class FileSnapshot {
public:
    // In SQLite a deferred BEGIN takes its read snapshot at the first read and keeps it until the
    // transaction ends. Every later query through this object therefore sees one state.
    explicit FileSnapshot(const std::string &file) : file_(file), db_(engine::openConnection(file)) {
        engine::execute(db_.get(), "BEGIN", file_);
    }
    // Errors are swallowed because a destructor that throws during unwinding would end the
    // program.
    ~FileSnapshot() {
        try {
            engine::execute(db_.get(), "ROLLBACK", file_);
        } catch (const engine::EngineError &) {
            // Only read: nothing to undo.
        }
    }
    // Each snapshot owns one connection with one open transaction, which only its own destructor
    // ends.
    FileSnapshot(const FileSnapshot &) = delete;
    FileSnapshot &operator=(const FileSnapshot &) = delete;

    std::int64_t number(const std::string &sql) const { return engine::queryNumber(db_.get(), sql, file_); }
    std::unique_ptr<engine::Statement> prepare(const std::string &sql) const {
        return std::make_unique<engine::Statement>(engine::prepareOnFile(db_.get(), sql, file_));
    }
    CopyFigures figures() const { return fileFigures(db_.get(), file_); }

private:
    std::string file_;
    engine::SqliteFile db_;
};

// Every row of one table, keys included, in key order; each value converted to the server's kind.
// `progress` hears the rows sent of the table's, after each batch.
void copyTableToServer(const FileSnapshot &file, engine::Connection &server, const DataTable &table,
                       Progress done, const ProgressFn &progress) {
    const engine::TableInfo info = server.readTableInfo(table.name);
    std::string columns;
    for (const engine::ColumnSpec &column : info.columns)
        columns += (columns.empty() ? "" : ", ") + engine::quoteIdentifier(column.name);
    const auto rows = file.prepare("SELECT " + columns + " FROM " + engine::quoteIdentifier(table.name) +
                                   " ORDER BY " + engine::quoteIdentifier(table.counter));
    // The first row is read before copyIn, so each call to the callback knows whether rows remain;
    // `more` carries that between batches.
    bool more = rows->step();
    server.copyIn("COPY " + engine::quoteIdentifier(table.name) + " (" + columns + ") FROM STDIN",
                  [&](std::string &batch) {
                      // Rows are appended while the batch is under kCopyBatchBytes. The size is
                      // checked before each row, so the last row can push a batch past the limit.
                      for (; more && batch.size() < kCopyBatchBytes; more = rows->step()) {
                          CopyRow row(batch);
                          for (int i = 0; i < static_cast<int>(info.columns.size()); ++i) {
                              const engine::Value value = rows->column(i);
                              // Non-null YesNo values are written through yesNo(isYes(...)). Nulls
                              // and all other kinds go through value() as read.
                              if (info.columns[static_cast<size_t>(i)].kind == engine::ColumnKind::YesNo &&
                                  !engine::isNull(value))
                                  row.yesNo(engine::isYes(value));
                              else
                                  row.value(value);
                          }
                          row.end();
                          ++done.done;
                      }
                      // Progress is reported once per batch, including the last, when `done`
                      // reaches the table's count.
                      if (progress)
                          progress(done);
                      return more;
                  });
}

} // namespace

CheckReport migrateToServer(const std::string &file, const std::string &connection,
                            const ProgressFn &progress) {
    // The file is refused before any server is reached.
    refuseUnhealthyFile(file, "El archivo", "No se migra.");
    const FileSnapshot source(file);
    // The figures are read in the same snapshot as the rows that get copied, so the comparison
    // later matches the copy.
    const CopyFigures figures = source.figures();
    const auto server = engine::reachConnectionTo(connection);
    {
        ServerTransaction transaction(*server);
        // The check runs inside the transaction, before the schema is created.
        refuseDatabaseWithTables(*server);
        server->execute(serverSchemaSql());
        loadWithoutRules(*server, [&] {
            for (size_t i = 0; i < kDataTables.size(); ++i) {
                const DataTable &table = kDataTables[i];
                copyTableToServer(source, *server, table, {table.name, 0, figures.rows[i]}, progress);
                // setCounter receives the last number given out. For example, a file whose next
                // number is 16 sets 15.
                setCounter(*server, table.name, table.counter, figures.nextCounters[i] - 1);
            }
        });
        transaction.commit();
    }
    // ANALYZE runs after the commit, outside the copy's transaction.
    server->execute("ANALYZE");

    CheckReport report;
    report.lines.push_back("Archivo: " + file);
    report.lines.push_back("Servidor: " + server->name());
    // The server's figures are read after the commit, on the same connection.
    compareFigures(report, figures, serverFigures(*server), CopyDirection::fileToServer);
    addCopyCheck(report, checkServerDatabase(connection), "en el servidor",
                 "Comprobación del servidor: correcta");
    return report;
}

} // namespace data
