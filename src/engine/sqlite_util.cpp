/*
 * Wraps plain SQLite handles for the tools. It opens an existing file read-write with extended
 * result codes and the engine's busy timeout, prepares statements through SqliteStatement, and
 * turns SQLite result codes into EngineError with Spanish messages naming the file. sqliteError
 * picks the error kind from the primary code and passes constraint failures to sqliteRefusal, so
 * they read like the engine's own refusals. queryNumber and execute build on these and throw
 * EngineError.
 */
#include "engine/sqlite_util.h"

#include <sqlite3.h>

#include <cstring>

#include "engine/column_rules.h"
#include "engine/sqlite_backend.h"

namespace engine {

namespace {

std::string fileName(const std::string &file) {
    return "'" + file + "'";
}

} // namespace

void ConnectionCloser::operator()(sqlite3 *db) const {
    sqlite3_close_v2(db);
}

SqliteFile openConnection(const std::string &path) {
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // The handle is wrapped before rc is checked, because sqlite3_open_v2 can hand back a handle
    // even when it fails. The throw below reads its message first, and the handle is then closed
    // during unwinding.
    SqliteFile db(raw);
    if (rc != SQLITE_OK)
        throw sqliteError(raw, rc, path);
    // Extended codes are on, so sqliteError keeps only the low byte: SQLITE_BUSY_SNAPSHOT (517) &
    // 0xff is 5, SQLITE_BUSY.
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), SqliteConnection::kBusyTimeoutMs);
    return db;
}

std::unique_ptr<StatementBackend> prepareOnFile(sqlite3 *db, const std::string &sql,
                                                const std::string &file) {
    return std::make_unique<SqliteStatement>(db, sql, file);
}

EngineError sqliteError(sqlite3 *db, int rc, const std::string &file, const std::string &doing) {
    // With a handle, errmsg gives the specific text, such as "no such table: x". Without one, only
    // the generic text for the code is available.
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const std::string when = doing.empty() ? std::string() : " (" + doing + ")";
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return EngineError(err::kLocked,
                           "La base de datos " + fileName(file) +
                               " está bloqueada por otro usuario; inténtelo de nuevo más tarde" + when + ".");
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return EngineError(err::kNotADatabase, "El archivo " + fileName(file) +
                                                   " no es una base de datos válida o está dañado" + when +
                                                   ".");
    case SQLITE_CANTOPEN:
        return EngineError(err::kFileNotFound,
                           "No se puede abrir el archivo de base de datos " + fileName(file) + when + ".");
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return EngineError(err::kReadOnly,
                           "No se puede escribir en la base de datos " + fileName(file) + when + ".");
    case SQLITE_CONSTRAINT:
        return sqliteRefusal(message, when);
    default:
        // rfind(…, 0) == 0 is a prefix test: "no such column: Edad" becomes kObjectNotFound, not
        // kInternal.
        if (message.rfind("no such table", 0) == 0 || message.rfind("no such column", 0) == 0)
            return EngineError(err::kObjectNotFound,
                               "No se encuentra el objeto pedido: " + message + when + ".");
        return EngineError(err::kInternal,
                           "Error de la base de datos " + fileName(file) + ": " + message + when + ".");
    }
}

std::int64_t queryNumber(sqlite3 *db, const std::string &sql, const std::string &file) {
    Statement statement(prepareOnFile(db, sql, file));
    // Both no row and a first column that is not a whole number (NULL, real, text) give 0.
    if (!statement.step())
        return 0;
    const Value value = statement.column(0);
    const auto *number = std::get_if<std::int64_t>(&value);
    return number ? *number : 0;
}

void execute(sqlite3 *db, const std::string &sql, const std::string &file) {
    // sqlite3_exec runs every statement in `sql` in order and stops at the first that fails; the
    // ones before it stay applied.
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw sqliteError(db, rc, file);
}

// Each inner quote is doubled: a"b becomes "a""b".
std::string quoteIdentifier(const std::string &name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

bool sameName(const std::string &a, const std::string &b) {
    // The sizes are compared first because strnicmp looks at only `a.size()` bytes.
    return a.size() == b.size() && sqlite3_strnicmp(a.c_str(), b.c_str(), static_cast<int>(a.size())) == 0;
}

} // namespace engine
