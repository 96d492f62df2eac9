#pragma once
#include <memory>
#include <string>

#include "engine/engine_error.h"
#include "engine/statement.h"
#include "engine/value.h"

struct sqlite3;

namespace engine {

struct ConnectionCloser {
    void operator()(sqlite3 *db) const;
};
// A plain SQLite connection, for the tools' work on whole files (checking, copying, creating).
using SqliteFile = std::unique_ptr<sqlite3, ConnectionCloser>;
// How a tool opens a file: to write it, only to read it (a check; read-only media), or to write it with
// every other program kept out until it is closed (SQLite's exclusive locking mode: one that opened the
// file before waits or gets an error, never a mix of two files).
enum class FileAccess { readWrite, readOnly, exclusive };

// Opens an existing file (never creating one) with the engine's busy timeout; throws EngineError. With
// `exclusive` the lock is taken before it returns (kLocked when another program holds the file).
SqliteFile openConnection(const std::string &path, FileAccess access = FileAccess::readWrite);

// The name SQLite is given for the file `path`: always a file name, never a URI ("file:x.mdb") nor
// ":memory:" (a relative name is prefixed with "./").
std::string plainFileName(const std::string &path);

// A statement on a plain SQLite handle, for engine::Statement; `file` names it in messages.
std::unique_ptr<StatementBackend> prepareOnFile(sqlite3 *db, const std::string &sql, const std::string &file);

// The EngineError for an SQLite result code, naming the file (and what was being done, if given).
EngineError sqliteError(sqlite3 *db, int rc, const std::string &file, const std::string &doing = {});

// The whole number in the first column of the first row (a count, a pragma); 0 when there is none.
std::int64_t queryNumber(sqlite3 *db, const std::string &sql, const std::string &file);

// Runs statements without results (schema, pragmas); throws EngineError.
void execute(sqlite3 *db, const std::string &sql, const std::string &file);

} // namespace engine
