/*
 * Creates and loads the agency's schema on a PostgreSQL server. The create functions reach a
 * connection without schema checks, open a ServerTransaction, and run every step's server SQL only
 * when holdsTables finds no user relation; the transaction's destructor rolls back whatever was
 * not committed. loadWithoutRules, nextCounterValue and setCounter run inside a transaction the
 * caller already holds. CopyRow appends rows in COPY text format to a batch string the caller owns
 * and sends.
 */
#include "data/server_database.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "data/schema_names.h"
#include "data/schema_steps.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/sqlite/sqlite_util.h"
#include "engine/statement.h"

namespace data {

namespace {

// Counts ordinary, partitioned and foreign tables, views and materialized views outside the
// system, toast and temp schemas; any one means the database is taken.
bool holdsTables(engine::Connection &server) {
    engine::Statement tables(server,
                             "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') "
                             "AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
                             "AND n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT LIKE 'pg\\_temp%'");
    // count(*) always yields one row, so the step's result needs no check.
    tables.step();
    return tables.columnKey(0, 0) > 0;
}

// The counter's sequence as the server names it, for a table and column of the schema.
constexpr const char *kSequenceOf = "pg_get_serial_sequence(?1, ?2)::regclass";

} // namespace

ServerTransaction::ServerTransaction(engine::Connection &server) : server_(server) {
    server_.beginWrite();
}

// A destructor must not throw, so a failed ROLLBACK is swallowed.
ServerTransaction::~ServerTransaction() {
    if (done_)
        return;
    try {
        server_.execute("ROLLBACK");
    } catch (const engine::EngineError &) {
        // A connection that broke has rolled back on its own.
    }
}

void ServerTransaction::commit() {
    // done_ is set only once COMMIT succeeds; a COMMIT that throws still leaves the destructor to
    // roll back.
    server_.execute("COMMIT");
    done_ = true;
}

void refuseDatabaseWithTables(engine::Connection &server) {
    if (holdsTables(server))
        throw engine::EngineError(engine::err::kAlreadyExists,
                                  "La base de datos '" + server.name() +
                                      "' del servidor ya tiene tablas; no se sobrescribe.");
}

void createServerDatabase(const std::string &connection, SchemaSteps steps) {
    const auto server = engine::reachConnectionTo(connection);
    ServerTransaction transaction(*server);
    // The check runs inside the transaction, so a refusal throws before any schema SQL is sent,
    // and the destructor ends the transaction.
    refuseDatabaseWithTables(*server);
    server->execute(serverSchemaSql(steps));
    transaction.commit();
}

std::shared_ptr<engine::Database> openOrCreateServerDatabase(const std::string &connection) {
    {
        // The tools' connection and its transaction end with this block, before the database is
        // opened anew.
        const auto server = engine::reachConnectionTo(connection);
        ServerTransaction transaction(*server);
        if (!holdsTables(*server))
            server->execute(serverSchemaSql());
        transaction.commit();
    }
    return engine::Database::open(connection);
}

void loadWithoutRules(engine::Connection &server, const std::function<void()> &load) {
    std::string tables;
    for (const DataTable &table : kDataTables)
        tables += (tables.empty() ? "" : ", ") + ("'" + engine::quoteIdentifier(table.name) + "'::regclass");
    // The links, dropped and added again: one check of all rows instead of one lookup per row.
    std::vector<std::pair<std::string, std::string>> links; // ALTER TABLE ... of each: to drop, to add
    {
        // For each foreign key on the data tables, its DROP statement and an ADD statement rebuilt
        // from pg_get_constraintdef; ordered by name so the statements come in a fixed order.
        engine::Statement found(server,
                                "SELECT format('ALTER TABLE %s DROP CONSTRAINT %I', conrelid::regclass, "
                                "conname), format('ALTER TABLE %s ADD CONSTRAINT %I %s', "
                                "conrelid::regclass, conname, pg_get_constraintdef(oid)) "
                                "FROM pg_constraint WHERE contype = 'f' AND conrelid IN (" +
                                    tables + ") ORDER BY conname");
        while (found.step())
            links.emplace_back(std::get<std::string>(found.column(0)),
                               std::get<std::string>(found.column(1)));
    }
    std::string before, after;
    for (const DataTable &table : kDataTables) {
        // USER turns off only user-defined triggers; the foreign keys are dropped below instead.
        before += "ALTER TABLE " + engine::quoteIdentifier(table.name) + " DISABLE TRIGGER USER;\n";
        after += "ALTER TABLE " + engine::quoteIdentifier(table.name) + " ENABLE TRIGGER USER;\n";
    }
    for (const auto &[drop, add] : links) {
        before += drop + ";\n";
        after += add + ";\n";
    }
    // If load throws, nothing is put back here: the caller's transaction rolling back restores
    // triggers and links.
    server.execute(before);
    load();
    // Triggers are enabled, then each link is added again, which checks every loaded row; a row
    // without its linked row makes this throw.
    server.execute(after + "SELECT recontar_colas();");
}

std::int64_t nextCounterValue(engine::Connection &server, const std::string &table,
                              const std::string &column) {
    // pg_sequences shows no last value (NULL, as for a counter never drawn) to a role that may not read
    // the sequence: that is told apart first, never taken for the start value.
    engine::Statement next(server,
                           std::string("SELECT has_sequence_privilege(s.oid, 'SELECT,USAGE')::int, "
                                       "coalesce(q.last_value + q.increment_by, q.start_value) "
                                       "FROM pg_class s JOIN pg_sequences q ON format('%I.%I', q.schemaname, "
                                       "q.sequencename)::regclass = s.oid WHERE s.oid = ") +
                               kSequenceOf);
    // The table goes to pg_get_serial_sequence quoted, so its name is read as written, case
    // included.
    next.bind(1, engine::quoteIdentifier(table));
    next.bind(2, column);
    // No row when the column has no owned sequence: pg_get_serial_sequence gives NULL and no
    // sequence matches.
    if (!next.step())
        throw engine::EngineError(engine::err::kObjectNotFound,
                                  "La columna " + table + "." + column + " del servidor no tiene contador.");
    if (next.columnKey(0, 0) == 0)
        throw engine::EngineError(engine::err::kReadOnly,
                                  "El rol de esta conexión no puede leer el contador " + column +
                                      " (hace falta el dueño del esquema, o SELECT sobre su secuencia, que "
                                      "da mesas.sql).");
    return next.columnKey(1, 0);
}

void setCounter(engine::Connection &server, const std::string &table, const std::string &column,
                std::int64_t last) {
    // setval(seq, v, called): with called true the next value is v + 1, with false it is v itself.
    engine::Statement set(server, std::string("SELECT setval(") + kSequenceOf + ", ?3::bigint, ?4::boolean)");
    set.bind(1, engine::quoteIdentifier(table));
    set.bind(2, column);
    // last 10 gives setval(10, true), next 11; last 0 (or below) gives setval(1, false), next 1.
    set.bind(3, std::max<std::int64_t>(last, 1));
    set.bind(4, std::int64_t{last > 0});
    set.step();
}

CopyRow &CopyRow::raw(std::string_view text) {
    // Every field but a row's first is preceded by a tab.
    if (!first_)
        batch_ += '\t';
    first_ = false;
    batch_ += text;
    return *this;
}

CopyRow &CopyRow::text(std::string_view text) {
    // Writes only the separator; the escaped text is appended directly after it, e.g. a, tab, b
    // becomes a, backslash, t, b.
    raw({});
    for (const char c : text) {
        switch (c) {
        case '\\':
            batch_ += "\\\\";
            break;
        case '\t':
            batch_ += "\\t";
            break;
        case '\n':
            batch_ += "\\n";
            break;
        case '\r':
            batch_ += "\\r";
            break;
        default:
            batch_ += c;
        }
    }
    return *this;
}

CopyRow &CopyRow::number(std::int64_t number) {
    // An int64 needs at most 20 characters with its sign, within 24.
    char digits[24];
    return raw(std::string_view(
        digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits)));
}

CopyRow &CopyRow::value(const engine::Value &value) {
    if (const auto *whole = std::get_if<std::int64_t>(&value))
        return number(*whole);
    if (const auto *real = std::get_if<double>(&value)) {
        // std::to_chars without a format gives the shortest text that reads back the same double.
        char digits[32];
        return raw(std::string_view(
            digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, *real).ptr - digits)));
    }
    if (const auto *words = std::get_if<std::string>(&value))
        return text(*words);
    // Any other alternative of the value is written as COPY's \N.
    return none();
}

void CopyRow::end() {
    batch_ += '\n';
    // Resets first_ so the next row starts without a tab.
    first_ = true;
}

} // namespace data
