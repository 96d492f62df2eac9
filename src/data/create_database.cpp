/*
 * Creates SQLite files so that a path only ever receives a whole file. fillNewFile refuses an
 * existing target or companion file, reserves a work name with an exclusive create, and lets the
 * caller's fill write there. It then drops the -shm and -wal leftovers, syncs the file, moves it
 * into place without replacing anything, and syncs the folder. Any failure removes the work file
 * and its companions before the exception goes on. createDatabase is fillNewFile with a fill that
 * applies the schema. Disk errors become engine::EngineError values with Spanish messages built by
 * diskError.
 */
#include "data/create_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "engine/engine_error.h"
#include "engine/sqlite/sqlite_util.h"
#include "sheets/sheet_writer.h"
#include "sheets/work_file.h"

namespace data {

namespace {

namespace fs = std::filesystem;

// Suffixes of SQLite's side files. They are checked beside the target and removed beside the work
// file.
constexpr const char *kCompanions[] = {"-wal", "-shm", "-journal"};

// The whole schema runs inside one BEGIN IMMEDIATE ... COMMIT, so a failing step leaves no partial
// schema. WAL mode is switched on only after the commit.
void applySchema(const std::string &path, SchemaSteps steps) {
    const engine::SqliteFile db = engine::openConnection(path);
    engine::execute(db.get(), "BEGIN IMMEDIATE;\n" + fileSchemaSql(steps) + "COMMIT;", path);
    engine::execute(db.get(), "PRAGMA journal_mode = WAL", path);
}

void removeWithCompanions(const std::string &path) {
    std::error_code ignored;
    fs::remove(path, ignored);
    for (const char *companion : kCompanions)
        fs::remove(path + companion, ignored);
}

// What the disk said, in Spanish, about `path`.
engine::EngineError diskError(const std::string &path, int error, const std::string &doing) {
    // Out-of-space errors map to kDiskFull, and read-only or permission errors to kReadOnly with
    // the system's cause. Any other errno is also reported as kReadOnly, but by its number.
    const bool full = error == ENOSPC || error == EDQUOT || error == EFBIG;
    if (full || error == EROFS || error == EACCES || error == EPERM)
        return engine::EngineError(full ? engine::err::kDiskFull : engine::err::kReadOnly,
                                   "No se puede " + doing + " '" + path + "': " + sheets::systemCause(error) +
                                       ".");
    return engine::EngineError(engine::err::kReadOnly, "No se puede " + doing + " '" + path +
                                                           "' (error del sistema " + std::to_string(error) +
                                                           ").");
}

[[noreturn]] void refuseExisting(const std::string &path) {
    throw engine::EngineError(engine::err::kAlreadyExists,
                              "El archivo '" + path + "' ya existe; no se sobrescribe.");
}

// `work` becomes `path`, unless a file is there: it is never replaced.
void moveIntoPlace(const std::string &work, const std::string &path) {
    // RENAME_NOREPLACE makes the check and the rename a single step, so a file that appears at
    // `path` in the meantime is never overwritten.
    if (::renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST)
        refuseExisting(path);
    // Only errors meaning the flag is unsupported fall through to the fallbacks. Anything else is
    // reported as a disk failure.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        throw diskError(path, errno, "crear");
    // A file system without it (some network folders): a second name, then the work name goes.
    if (::link(work.c_str(), path.c_str()) == 0) {
        ::unlink(work.c_str());
        return;
    }
    // If the link failed because the name is taken, the path is refused. Any other failure falls
    // through to a plain rename.
    if (errno == EEXIST || fs::exists(path))
        refuseExisting(path);
    std::error_code failed;
    fs::rename(work, path, failed); // nor hard links (FAT): the name was free a moment ago
    if (failed)
        throw diskError(path, failed.value(), "crear");
}

} // namespace

// The file is opened read-only just to fsync it, and the descriptor is closed on every path. errno
// is saved first because close may change it.
void syncToDisk(const std::string &path, bool folder) {
    const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        // Some file systems cannot sync a folder; the file itself was synced.
        if (folder && (error == EINVAL || error == EBADF))
            return;
        throw diskError(path, error, "asegurar en el disco");
    }
    ::close(fd);
}

bool fillNewFile(const std::string &path, const std::function<bool(const std::string &work)> &fill) {
    // This early check gives a clear refusal. The no-replace move later still covers a file that
    // appears in between.
    if (fs::exists(path))
        refuseExisting(path);
    // Any of them is another database's, and SQLite would read it into the new file.
    for (const char *companion : kCompanions)
        if (fs::exists(path + companion))
            throw engine::EngineError(engine::err::kAlreadyExists,
                                      "Junto a '" + path + "' queda el archivo '" + path + companion +
                                          "' de otra base de datos; elija otro nombre.");
    const fs::path folder = fs::absolute(path).parent_path();
    sheets::removeLeftoverWorkFiles(folder.string());
    const std::string work = sheets::workFileName(path);
    // O_EXCL reserves the work name. If it is already taken, the error reports a creation in
    // progress, unless the target itself now exists.
    const int fd = ::open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        if (fs::exists(path))
            refuseExisting(path);
        if (error == EEXIST)
            throw engine::EngineError(engine::err::kAlreadyExists,
                                      "Ya se está creando '" + path + "' (queda '" + work + "').");
        throw diskError(path, error, "crear el archivo");
    }
    ::close(fd);
    try {
        if (!fill(work)) {
            removeWithCompanions(work);
            return false;
        }
        // Every connection closed: a WAL file left would hold part of the database.
        if (fs::exists(work + "-wal") && fs::file_size(work + "-wal") > 0)
            throw engine::EngineError(engine::err::kInternal,
                                      "La copia '" + path + "' no ha quedado entera en un archivo.");
        // Once the WAL is known to be empty, -shm and -wal are discarded, so only the main file is
        // synced and renamed.
        std::error_code ignored;
        fs::remove(work + "-shm", ignored);
        fs::remove(work + "-wal", ignored);
        syncToDisk(work);
        moveIntoPlace(work, path);
        // Syncing the folder makes the new name itself durable, not just the file's contents.
        syncToDisk(folder.string(), true);
    } catch (...) {
        removeWithCompanions(work);
        throw;
    }
    return true;
}

void createDatabase(const std::string &path, SchemaSteps steps) {
    fillNewFile(path, [steps](const std::string &work) {
        applySchema(work, steps);
        return true;
    });
}

} // namespace data
