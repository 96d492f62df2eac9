/*
 * Provides helpers over raw SQLite handles. They open a file in a chosen access mode, falling back
 * to an immutable URI for an unwritable file that does not open plainly. They also prepare
 * statements on a handle, run SQL that returns nothing or a single number, and turn SQLite result
 * codes into EngineError with a category and a Spanish message. SqliteFile owns a handle through
 * ConnectionCloser, so every early throw closes it. sqliteError is the translation that both this
 * file and sqlite_backend.cpp use for SQLite result codes.
 */
#include "engine/sqlite/sqlite_util.h"

#include <sqlite3.h>

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/sqlite/sqlite_backend.h"
#include "engine/text/column_rules.h"

namespace engine {

namespace {

std::string fileName(const std::string &file) {
    return "'" + file + "'";
}

} // namespace

void ConnectionCloser::operator()(sqlite3 *db) const {
    // sqlite3_close_v2 on a null handle does nothing.
    sqlite3_close_v2(db);
}

namespace {

// file:/abs%20path?immutable=1, every byte but the safe ones escaped.
std::string immutableUri(const std::string &path) {
    std::string absolute = path;
    // A URI needs an absolute path, so a relative one is joined to the working directory; if
    // getcwd fails, "." is used. For example, "a b.db" under /srv becomes
    // file:/srv/a%20b.db?immutable=1.
    if (absolute.empty() || absolute.front() != '/') {
        char here[4096];
        absolute = std::string(::getcwd(here, sizeof here) ? here : ".") + "/" + path;
    }
    std::string uri = "file:";
    for (const unsigned char c : absolute) {
        // The bytes are unsigned so that isalnum is defined for them; bytes 0x80 and above, such
        // as UTF-8, are escaped.
        if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-') {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            // The buffer holds '%', two hex digits and the terminating zero.
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    // immutable=1 makes SQLite take no locks and never look for changes to the file.
    return uri + "?immutable=1";
}

} // namespace

std::string plainFileName(const std::string &path) {
    // The "./" prefix keeps a relative name such as ":memory:" or "file:x.db" an ordinary file
    // name.
    return path.empty() || path.front() == '/' ? path : "./" + path;
}

SqliteFile openConnection(const std::string &path, FileAccess access) {
    sqlite3 *raw = nullptr;
    const int flags = access == FileAccess::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    const int rc = sqlite3_open_v2(plainFileName(path).c_str(), &raw, flags, nullptr);
    // The handle is owned before rc is checked, because sqlite3_open_v2 returns one even when it
    // fails.
    SqliteFile db(raw);
    if (rc != SQLITE_OK)
        throw sqliteError(raw, rc, path);
    // A WAL file on read-only media (a copy on a DVD, a write-protected stick) cannot get its index
    // (-shm) there: nobody can write it either, so it is read as a file that does not change.
    if (access == FileAccess::readOnly && ::access(path.c_str(), W_OK) != 0 &&
        sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
        // The fallback is used only when the file is not writable and a plain read of the schema
        // fails. The first handle is closed before the second open.
        db.reset();
        const int again = sqlite3_open_v2(immutableUri(path).c_str(), &raw, flags | SQLITE_OPEN_URI, nullptr);
        // The new handle is owned whatever the result, so it is closed if the check below throws.
        db.reset(raw);
        if (again != SQLITE_OK)
            throw sqliteError(raw, again, path);
    }
    sqlite3_extended_result_codes(db.get(), 1);
    // This connection uses SQLite's own busy timeout rather than the polling handler in
    // sqlite_backend.cpp.
    sqlite3_busy_timeout(db.get(), SqliteConnection::kBusyTimeoutMs);
    // BEGIN EXCLUSIVE; COMMIT takes the lock now rather than at the first write. If another
    // process holds the file, opening fails after the busy timeout instead of a later statement
    // failing.
    if (access == FileAccess::exclusive)
        // Set before the first read, so a WAL file's index is kept in this process's memory and the
        // file's own lock stays exclusive until the connection closes.
        execute(db.get(), "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT", path);
    return db;
}

std::unique_ptr<StatementBackend> prepareOnFile(sqlite3 *db, const std::string &sql,
                                                const std::string &file) {
    return std::make_unique<SqliteStatement>(db, sql, file);
}

EngineError sqliteError(sqlite3 *db, int rc, const std::string &file, const std::string &doing) {
    // A backup step's failure is not the handle's own error: its text would be "not an error".
    const std::string message =
        db && sqlite3_extended_errcode(db) == rc ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const std::string when = doing.empty() ? std::string() : " (" + doing + ")";
    const bool diskError = (rc & 0xff) == SQLITE_FULL || (rc & 0xff) == SQLITE_IOERR;
    // The system errno is read only for FULL and IOERR, where it tells apart the different reasons
    // a write fails.
    const int systemError = db && diskError ? sqlite3_system_errno(db) : 0;
    // For example, SQLITE_IOERR_WRITE with errno ENOSPC becomes kDiskFull with the "disco lleno"
    // message.
    if ((rc & 0xff) == SQLITE_FULL || systemError == ENOSPC || systemError == EDQUOT || systemError == EFBIG)
        return EngineError(err::kDiskFull,
                           "No se puede escribir en " + fileName(file) +
                               (systemError == EFBIG    ? ": supera el tamaño de archivo permitido"
                                : systemError == EDQUOT ? ": se ha agotado la cuota del disco"
                                                        : ": disco lleno") +
                               when + ".");
    // Write, fsync and truncate errors without one of those errnos are also reported as kDiskFull,
    // with a message that covers all three causes.
    if (rc == SQLITE_IOERR_WRITE || rc == SQLITE_IOERR_FSYNC || rc == SQLITE_IOERR_TRUNCATE)
        return EngineError(err::kDiskFull,
                           "No se puede escribir en " + fileName(file) +
                               ": el disco está lleno, el archivo supera el tamaño de archivo "
                               "permitido o el disco falla" +
                               when + ".");
    // The remaining codes are grouped by their primary code, the low byte.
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
        // A constraint's text goes to sqliteRefusal, together with the context.
        return sqliteRefusal(message, when);
    case SQLITE_IOERR:
        // Any other I/O error becomes kReadOnly, with EROFS named or the errno number shown.
        return EngineError(err::kReadOnly,
                           "Error de lectura o escritura del disco en " + fileName(file) +
                               (systemError == EROFS ? ": el disco es de solo lectura"
                                : systemError ? " (error del sistema " + std::to_string(systemError) + ")"
                                              : std::string()) +
                               when + ".");
    default:
        // rfind with a position of 0 tests for a prefix of the message.
        if (message.rfind("no such table", 0) == 0 || message.rfind("no such column", 0) == 0)
            return EngineError(err::kObjectNotFound,
                               "No se encuentra el objeto pedido: " + message + when + ".");
        return EngineError(err::kInternal,
                           "Error de la base de datos " + fileName(file) + ": " + message + when + ".");
    }
}

std::int64_t queryNumber(sqlite3 *db, const std::string &sql, const std::string &file) {
    Statement statement(prepareOnFile(db, sql, file));
    // No row or a non-integer result gives 0.
    if (!statement.step())
        return 0;
    const Value value = statement.column(0);
    const auto *number = std::get_if<std::int64_t>(&value);
    return number ? *number : 0;
}

void execute(sqlite3 *db, const std::string &sql, const std::string &file) {
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw sqliteError(db, rc, file);
}

} // namespace engine
