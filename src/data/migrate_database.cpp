#include "data/migrate_database.h"

#include <map>
#include <utility>

#include "data/schema_names.h"
#include "data/server_database.h"
#include "engine/engine_error.h"
#include "engine/postgres_backend.h"
#include "engine/sqlite_util.h"
#include "engine/table_info.h"
#include "engine/value_text.h"
#include "schema_sql.h"

namespace data {

namespace {

// One moment of the file, for the copy and for the comparison after it.
class FileSnapshot {
public:
    explicit FileSnapshot(const std::string &file) : file_(file), db_(engine::openConnection(file)) {
        engine::execute(db_.get(), "BEGIN", file_);
    }
    ~FileSnapshot() {
        try {
            engine::execute(db_.get(), "ROLLBACK", file_);
        } catch (const engine::EngineError &) {
            // Only read: nothing to undo.
        }
    }
    FileSnapshot(const FileSnapshot &) = delete;
    FileSnapshot &operator=(const FileSnapshot &) = delete;

    std::int64_t number(const std::string &sql) const { return engine::queryNumber(db_.get(), sql, file_); }
    std::unique_ptr<engine::Statement> prepare(const std::string &sql) const {
        return std::make_unique<engine::Statement>(engine::prepareOnFile(db_.get(), sql, file_));
    }
    // The number the file's counter would give next: past its last given and past the highest key.
    std::int64_t nextCounter(const DataTable &table) const {
        const auto last =
            prepare("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0), "
                    "coalesce((SELECT max(" +
                    engine::quoteIdentifier(table.counter) + ") FROM " + engine::quoteIdentifier(table.name) +
                    "), 0))");
        last->bind(1, std::string(table.name));
        last->step();
        return last->columnKey(0, 0) + 1;
    }
    std::map<std::string, std::int64_t> queueLengths() const { return lengths(*prepare(kRecuentos)); }

    static std::map<std::string, std::int64_t> lengths(engine::Statement &recuentos) {
        std::map<std::string, std::int64_t> lengths;
        while (recuentos.step())
            lengths[std::get<std::string>(recuentos.column(0))] = recuentos.columnKey(1, -1);
        return lengths;
    }
    static constexpr const char *kRecuentos = "SELECT \"vista\", \"filas\" FROM \"recuentos\"";

private:
    std::string file_;
    engine::SqliteFile db_;
};

std::int64_t serverCount(engine::PostgresConnection &server, const std::string &table) {
    engine::Statement count(server, "SELECT count(*) FROM " + engine::quoteIdentifier(table));
    count.step();
    return count.columnKey(0, 0);
}

// Every row of one table, keys included, in key order; each value converted to the server's kind.
void copyTable(const FileSnapshot &file, engine::PostgresConnection &server, const DataTable &table) {
    const engine::TableInfo info = server.readTableInfo(table.name);
    std::string columns;
    for (const engine::ColumnSpec &column : info.columns)
        columns += (columns.empty() ? "" : ", ") + engine::quoteIdentifier(column.name);
    const auto rows = file.prepare("SELECT " + columns + " FROM " + engine::quoteIdentifier(table.name) +
                                   " ORDER BY " + engine::quoteIdentifier(table.counter));
    bool more = rows->step();
    server.copyIn("COPY " + engine::quoteIdentifier(table.name) + " (" + columns + ") FROM STDIN",
                  [&](std::string &batch) {
                      for (; more && batch.size() < kCopyBatchBytes; more = rows->step()) {
                          CopyRow row(batch);
                          for (int i = 0; i < static_cast<int>(info.columns.size()); ++i) {
                              const engine::Value value = rows->column(i);
                              if (info.columns[static_cast<size_t>(i)].kind == engine::ColumnKind::YesNo &&
                                  !engine::isNull(value))
                                  row.yesNo(engine::isYes(value));
                              else
                                  row.value(value);
                          }
                          row.end();
                      }
                      return more;
                  });
}

void compare(CheckReport &report, const std::string &what, std::int64_t onFile, std::int64_t onServer,
             const std::string &line) {
    if (onFile == onServer)
        report.lines.push_back(line);
    else
        addProblem(report, what + ": " + std::to_string(onFile) + " en el archivo y " +
                               std::to_string(onServer) + " en el servidor");
}

} // namespace

CheckReport migrateToServer(const std::string &file, const std::string &connection) {
    const CheckReport fileCheck = checkDatabase(file);
    if (!fileCheck.ok) {
        std::string first;
        for (const std::string &line : fileCheck.lines)
            if (first.empty() && line.rfind("ERROR: ", 0) == 0)
                first = line.substr(7);
        throw engine::EngineError(engine::err::kInternal, "El archivo '" + file +
                                                              "' no está en buen estado (" + first +
                                                              "); brezo-db check lo detalla. No se migra.");
    }
    const FileSnapshot source(file);
    const auto server = engine::PostgresConnection::connect(connection);
    {
        ServerTransaction transaction(*server);
        refuseDatabaseWithTables(*server);
        server->execute(kSchemaSqlPostgres);
        loadWithoutRules(*server, [&] {
            for (const DataTable &table : kDataTables) {
                copyTable(source, *server, table);
                setCounter(*server, table.name, table.counter, source.nextCounter(table) - 1);
            }
        });
        transaction.commit();
    }
    server->execute("ANALYZE");

    CheckReport report;
    report.lines.push_back("Archivo: " + file);
    report.lines.push_back("Servidor: " + server->name());
    for (const DataTable &table : kDataTables) {
        const std::int64_t rows =
            source.number("SELECT count(*) FROM " + engine::quoteIdentifier(table.name));
        compare(report, std::string(table.name) + ", filas", rows, serverCount(*server, table.name),
                std::string(table.name) + ": " + std::to_string(rows) + " filas");
        const std::int64_t next = source.nextCounter(table);
        compare(report, std::string("siguiente ") + table.counter, next,
                nextCounterValue(*server, table.name, table.counter),
                std::string("Siguiente ") + table.counter + ": " + std::to_string(next));
    }
    engine::Statement serverRecuentos(*server, FileSnapshot::kRecuentos);
    const auto serverLengths = FileSnapshot::lengths(serverRecuentos);
    int differences = 0;
    for (const auto &[view, length] : source.queueLengths()) {
        const auto there = serverLengths.find(view);
        const std::int64_t onServer = there == serverLengths.end() ? -1 : there->second;
        if (onServer != length)
            compare(report, "recuentos de " + view, length, onServer, {}), ++differences;
    }
    if (differences == 0)
        report.lines.push_back("Recuentos de las colas: iguales a los del archivo");
    const CheckReport serverCheck = checkServerDatabase(connection);
    for (const std::string &line : serverCheck.lines)
        if (!serverCheck.ok && line.rfind("ERROR: ", 0) == 0)
            addProblem(report, "en el servidor: " + line.substr(7));
    if (serverCheck.ok)
        report.lines.push_back("Comprobación del servidor: correcta");
    return report;
}

} // namespace data
