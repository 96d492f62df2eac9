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

void applySchema(const std::string &path) {
    const engine::SqliteFile db = engine::openConnection(path);
    engine::execute(db.get(), std::string("BEGIN IMMEDIATE;\n") + kSchemaSql + "\nCOMMIT;", path);
    engine::execute(db.get(), "PRAGMA journal_mode = WAL", path);
}

} // namespace

void fillNewFile(const std::string &path, const std::function<void()> &fill) {
    const auto refuseExisting = [&path] {
        if (std::filesystem::exists(path))
            throw engine::EngineError(engine::err::kAlreadyExists,
                                      "El archivo '" + path + "' ya existe; no se sobrescribe.");
    };
    refuseExisting();
    // Any of them is another database's, and the clean-up below would remove it.
    for (const char *companion : {"-wal", "-shm", "-journal"})
        if (std::filesystem::exists(path + companion))
            throw engine::EngineError(engine::err::kAlreadyExists,
                                      "Junto a '" + path + "' queda el archivo '" + path + companion +
                                          "' de otra base de datos; elija otro nombre.");
    // "x": created here and now or not at all, so an existing file is never overwritten.
    std::FILE *file = std::fopen(path.c_str(), "wbx");
    if (!file) {
        refuseExisting();
        throw engine::EngineError(engine::err::kReadOnly, "No se puede crear el archivo '" + path + "'.");
    }
    std::fclose(file);
    try {
        fill();
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        for (const char *companion : {"-wal", "-shm", "-journal"})
            std::filesystem::remove(path + companion, ignored);
        throw;
    }
}

void createDatabase(const std::string &path) {
    fillNewFile(path, [&path] { applySchema(path); });
}

} // namespace data
