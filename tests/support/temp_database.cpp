/*
 * Gives each test a database of its own. That is a SQLite file in a temporary folder, or, when
 * BREZO_TEST_SERVER_FILE names a file holding a server's connection string, a copy of the server's
 * "plantilla" template. Copies are made and dropped through the "postgres" maintenance database.
 * The connection string is read once per process. Plain SQL goes through portable, so bare
 * mixed-case names read the same on both backends.
 */
#include "support/temp_database.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <QFile>

#include <atomic>
#include <stdexcept>

#include "data/create_database.h"
#include "data/demo_data.h"
#include "engine/database.h"
#include "engine/sqlite/sqlite_util.h"
#include "support/portable_sql.h"

namespace {

// The server template's connection string, read once; empty when the run uses files.
const std::string &serverTemplate() {
    // Without the variable the whole run uses files. An unreadable file throws on first use, and
    // because the static is then left unset, the next call tries again.
    static const std::string conninfo = [] {
        const QByteArray file = qgetenv("BREZO_TEST_SERVER_FILE");
        if (file.isEmpty())
            return std::string();
        QFile f(QString::fromLocal8Bit(file));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("no server connection string in " + file.toStdString() +
                                     " (scripts/pg_server.sh starts a server)");
        return f.readAll().trimmed().toStdString();
    }();
    return conninfo;
}

// Runs one statement on the server's maintenance database.
void onMaintenanceDatabase(const std::string &sql) {
    std::string conninfo = serverTemplate();
    // The same server with dbname swapped for "postgres", so CREATE and DROP DATABASE run from a
    // connection to another database.
    conninfo.replace(conninfo.rfind("dbname=plantilla"), std::string("dbname=plantilla").size(),
                     "dbname=postgres");
    PGconn *conn = PQconnectdb(conninfo.c_str());
    // The statement runs only on a good connection; ok requires PGRES_COMMAND_OK, so a statement
    // that returns rows also counts as failure.
    PGresult *result = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, sql.c_str()) : nullptr;
    const bool ok = result && PQresultStatus(result) == PGRES_COMMAND_OK;
    // The message is taken before PQfinish frees the connection, and the result and connection are
    // both released before the throw.
    const std::string why = PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    if (!ok)
        throw std::runtime_error("server: " + sql + ": " + why);
}

} // namespace

bool TempDatabase::onServer() {
    return !serverTemplate().empty();
}

std::string TempDatabase::joined(const std::string &expression) {
    // joined("name") gives "string_agg((name)::text, ',')" on a server and "group_concat(name,
    // ',')" on a file.
    return onServer() ? "string_agg((" + expression + ")::text, ',')"
                      : "group_concat(" + expression + ", ',')";
}

std::string TempDatabase::countersSql() {
    // Each row is the counter's name followed by its value, so a counter "c" at 12 reads "c12";
    // coalesce gives 0 for a sequence never used.
    return onServer() ? "SELECT sequencename || coalesce(last_value, 0) AS x FROM pg_sequences ORDER BY 1"
                      : "SELECT name || seq AS x FROM sqlite_sequence ORDER BY name";
}

TempDatabase::TempDatabase(Contents contents) {
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
    if (onServer()) {
        static std::atomic<int> made{0};
        // The pid and a per-process counter keep names apart between concurrent test programs and
        // within one: process 4321's second database is t4321_2.
        const std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(++made);
        onMaintenanceDatabase("CREATE DATABASE " + name + " TEMPLATE plantilla");
        server_ = serverTemplate();
        server_.replace(server_.rfind("dbname=plantilla"), std::string("dbname=plantilla").size(),
                        "dbname=" + name);
    } else {
        data::createDatabase(pathStd());
    }
    if (contents == Contents::Demo)
        data::fillDemo(*open());
}

TempDatabase::~TempDatabase() {
    // A file needs no work here: dir_ removes its folder.
    if (server_.empty())
        return;
    // The engine's kept connection and kept_ are closed before the drop. The name is what follows
    // the last '='. WITH (FORCE) ends any other sessions still connected.
    engine::DBEngine::instance().releaseKeptConnection();
    kept_.reset();
    try {
        onMaintenanceDatabase("DROP DATABASE " + server_.substr(server_.rfind('=') + 1) + " WITH (FORCE)");
    } catch (const std::exception &) {
        // The server stops with the run; a database left over goes with it.
    }
}

QString TempDatabase::path() const {
    return server_.empty() ? dir_.filePath(QStringLiteral("bd1.mdb")) : QString::fromStdString(server_);
}

QString TempDatabase::dir() const {
    return dir_.path();
}

std::shared_ptr<engine::Database> TempDatabase::open() const {
    return engine::Database::open(pathStd());
}

std::shared_ptr<engine::Database> TempDatabase::sqlConnection() const {
    // On a file each call opens a new connection.
    if (server_.empty())
        return open();
    if (!kept_)
        kept_ = open();
    return kept_;
}

void TempDatabase::exec(const std::string &sql) const {
    const auto db = sqlConnection();
    db->connection().execute(portable(sql));
}

engine::Value TempDatabase::scalar(const std::string &sql) const {
    const auto db = sqlConnection();
    engine::Statement statement(*db, portable(sql));
    // A statement with no row gives an empty Value.
    return statement.step() ? statement.column(0) : engine::Value();
}

std::int64_t TempDatabase::count(const std::string &tableOrView) const {
    // std::get throws if the count does not come back as a 64-bit integer.
    return std::get<std::int64_t>(scalar("SELECT count(*) FROM " + engine::quoteIdentifier(tableOrView)));
}
