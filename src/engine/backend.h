#pragma once

namespace engine {

// Where the data lives, and so which SQL dialect a statement may use beyond the engine's common one.
enum class Backend {
    sqliteFile,     // the embedded file (SQLite)
    postgresServer, // a PostgreSQL server (libpq)
};

} // namespace engine
