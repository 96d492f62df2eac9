#include "data/backup_database.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>

#include "data/create_database.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/schema_version.h"
#include "engine/sqlite/sqlite_util.h"

namespace data {

namespace {

using engine::SqliteFile;

struct BackupEnder {
    void operator()(sqlite3_backup *backup) const { sqlite3_backup_finish(backup); }
};

// 1 MB at the usual page size: the destination is written, and a rollback-journal source read-locked,
// no longer than this at a time.
constexpr int kPagesPerStep = 256;

struct Identity {
    std::int64_t applicationId = 0;
    std::int64_t version = 0;
};

Identity identityOf(sqlite3 *db, const std::string &path) {
    return {engine::queryNumber(db, "PRAGMA application_id", path),
            engine::queryNumber(db, "PRAGMA user_version", path)};
}

// Whether a backup step's failure comes from writing the copy rather than reading the original.
bool writeFailure(int rc) {
    switch (rc & 0xff) {
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
        return true;
    case SQLITE_IOERR:
        return rc != SQLITE_IOERR_READ && rc != SQLITE_IOERR_SHORT_READ;
    default:
        return false;
    }
}

} // namespace

void copyPages(sqlite3 *from, sqlite3 *to, const std::string &source, const std::string &dest,
               const ProgressFn &progress) {
    std::unique_ptr<sqlite3_backup, BackupEnder> backup(sqlite3_backup_init(to, "main", from, "main"));
    if (!backup)
        throw engine::sqliteError(to, sqlite3_errcode(to), dest, "copia de seguridad");
    const auto tell = [&](bool all) {
        if (!progress)
            return;
        const int total = sqlite3_backup_pagecount(backup.get());
        progress({"páginas", all ? total : total - sqlite3_backup_remaining(backup.get()), total});
    };
    int rc = SQLITE_OK;
    while ((rc = sqlite3_backup_step(backup.get(), kPagesPerStep)) != SQLITE_DONE) {
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(5); // a writer of a rollback-journal file holds it: let it finish
        else if (rc != SQLITE_OK)
            throw writeFailure(rc) ? engine::sqliteError(to, rc, dest, "copia de seguridad")
                                   : engine::sqliteError(from, rc, source, "copia de seguridad");
        tell(false);
    }
    tell(true);
    rc = sqlite3_backup_finish(backup.release());
    if (rc != SQLITE_OK)
        throw engine::sqliteError(to, rc, dest, "copia de seguridad");
}

namespace {

BackupReport verifyCopy(const std::string &work, const std::string &dest, const Identity &expected) {
    SqliteFile copy = engine::openConnection(work, engine::FileAccess::readOnly);
    const Identity found = identityOf(copy.get(), dest);
    if (found.applicationId != expected.applicationId || found.version != expected.version)
        throw engine::EngineError(engine::err::kNotADatabase,
                                  "La copia '" + dest +
                                      "' no es como el original (application_id o versión del esquema).");
    // The pages are the file's, byte for byte, and every row met the CHECK constraints when it was
    // written: what a copy can get wrong is its structure (b-trees, free pages, NOT NULL), which
    // quick_check still reads in full. Evaluating each row's CHECKs again took 5 of its 6 seconds on a
    // million clients; `brezo-db check` evaluates them.
    // Mapped, the pages are read without a copy each into the page cache.
    engine::execute(copy.get(), "PRAGMA ignore_check_constraints = 1; PRAGMA mmap_size = 1073741824", dest);
    engine::Statement check(engine::prepareOnFile(copy.get(), "PRAGMA quick_check", dest));
    while (check.step()) {
        const engine::Value line = check.column(0);
        const auto *text = std::get_if<std::string>(&line);
        if (!text || *text != "ok")
            throw engine::EngineError(engine::err::kNotADatabase,
                                      "La copia '" + dest + "' está dañada: " +
                                          (text ? *text : std::string("sin resultado")) + ".");
    }
    return {engine::queryNumber(copy.get(), "PRAGMA page_count", dest),
            engine::queryNumber(copy.get(), "SELECT count(*) FROM clientes", dest)};
}

} // namespace

BackupReport backupDatabase(const std::string &source, const std::string &dest, const ProgressFn &progress) {
    if (!std::filesystem::is_regular_file(source))
        throw engine::EngineError(engine::err::kFileNotFound,
                                  "No se encuentra el archivo de base de datos '" + source + "'.");
    SqliteFile from = engine::openConnection(source);
    engine::execute(from.get(), "PRAGMA query_only = 1", source);
    return backupFromConnection(from.get(), source, dest, progress);
}

BackupReport backupFromConnection(sqlite3 *from, const std::string &source, const std::string &dest,
                                  const ProgressFn &progress) {
    const Identity identity = identityOf(from, source);
    if (identity.applicationId != engine::kApplicationId)
        throw engine::EngineError(engine::err::kNotADatabase,
                                  "El archivo '" + source + "' no es una base de datos de la agencia.");
    // In WAL mode a reader never holds up a writer: one read transaction across every step makes the copy
    // one moment of the file (with each store acknowledged before it), and no step has to start over
    // because someone wrote meanwhile.
    bool wal = false;
    {
        engine::Statement mode(engine::prepareOnFile(from, "PRAGMA journal_mode", source));
        wal = mode.step() && mode.column(0) == engine::Value(std::string("wal"));
    }
    if (wal)
        engine::execute(from, "BEGIN; SELECT count(*) FROM sqlite_schema", source);
    const auto endRead = [&] {
        if (wal)
            sqlite3_exec(from, "COMMIT", nullptr, nullptr, nullptr);
    };

    BackupReport report;
    try {
        fillNewFile(dest, [&](const std::string &work) {
            {
                SqliteFile to = engine::openConnection(work);
                copyPages(from, to.get(), source, dest, progress);
                engine::execute(to.get(), "PRAGMA journal_mode = WAL", dest);
            }
            report = verifyCopy(work, dest, identity);
            return true;
        });
    } catch (...) {
        endRead();
        throw;
    }
    endRead();
    return report;
}

} // namespace data
