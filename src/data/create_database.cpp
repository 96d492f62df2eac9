#include "data/create_database.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/engine_error.h"
#include "engine/sqlite_util.h"
#include "schema_sql.h"

namespace data {

namespace {

struct Closer {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};

void applySchema(const std::string &path) {
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<sqlite3, Closer> db(raw);
    if (rc != SQLITE_OK)
        throw engine::sqliteError(raw, rc, path);
    engine::execute(db.get(), std::string("BEGIN IMMEDIATE;\n") + kSchemaSql + "\nCOMMIT;", path);
    engine::execute(db.get(), "PRAGMA journal_mode = WAL", path);
}

}  // namespace

void createDatabase(const std::string &path) {
    // "x": created here and now or not at all, so an existing file is never overwritten.
    std::FILE *file = std::fopen(path.c_str(), "wbx");
    if (!file) {
        if (std::filesystem::exists(path))
            throw engine::EngineError(engine::err::kAlreadyExists,
                                      "El archivo '" + path + "' ya existe; no se sobrescribe.");
        throw engine::EngineError(engine::err::kReadOnly, "No se puede crear el archivo '" + path + "'.");
    }
    std::fclose(file);
    try {
        applySchema(path);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        std::filesystem::remove(path + "-wal", ignored);
        std::filesystem::remove(path + "-shm", ignored);
        throw;
    }
}

}  // namespace data
