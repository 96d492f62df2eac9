#pragma once
#include <memory>
#include <string>

#include "engine/engine_error.h"
#include "engine/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

struct ConnectionCloser {
    void operator()(sqlite3 *db) const;
};
// A plain SQLite connection, for the tools' work on whole files (checking, copying, creating).
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
// Opens an existing file read-write (never creating one) with the engine's busy timeout; throws EngineError.
Connection openConnection(const std::string &path);

// The EngineError for an SQLite result code, naming the file (and what was being done, if given).
EngineError sqliteError(sqlite3 *db, int rc, const std::string &file, const std::string &doing = {});

// A prepared statement that is finalized with its owner. Values are always bound, never spliced.
class Statement {
public:
    Statement(sqlite3 *db, const std::string &sql, const std::string &file);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, const Value &value); // index from 1
    bool step();                              // true while there is a row; throws on failure
    void reset();
    int columnCount() const;
    Value column(int index) const; // index from 0
    sqlite3_stmt *get() const { return stmt_; }

private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
    std::string file_;
};

// The whole number in the first column of the first row (a count, a pragma); 0 when there is none.
std::int64_t queryNumber(sqlite3 *db, const std::string &sql, const std::string &file);

// Runs statements without results (schema, pragmas); throws EngineError.
void execute(sqlite3 *db, const std::string &sql, const std::string &file);

// "name" with inner quotes doubled, for identifiers read from the schema (never for user text).
std::string quoteIdentifier(const std::string &name);

// ASCII comparison without regard to case, as the database matches names.
bool sameName(const std::string &a, const std::string &b);

} // namespace engine
