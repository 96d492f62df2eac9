#include "data/restore_database.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "data/backup_database.h"
#include "engine/engine_error.h"
#include "engine/sqlite/sqlite_util.h"

namespace data {

namespace {

namespace fs = std::filesystem;

// SQLite's lock bytes on Unix: on the database file the pending, reserved and shared bytes (in WAL mode
// an open connection keeps its shared lock); on the WAL index (-shm) the eight WAL locks and the "DMS"
// byte, which every connection that has the WAL file open holds shared until it closes.
struct LockRange {
    const char *suffix;
    off_t start;
    off_t length;
};
constexpr LockRange kFileLocks{"", 0x40000000, 512};
constexpr LockRange kIndexLocks{"-shm", 120, 9};

// A descriptor that closes itself, to probe a lock file's ranges.
class LockFile {
public:
    explicit LockFile(const std::string &path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~LockFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;
    bool opened() const { return fd_ >= 0; }
    // An OFD probe sees every other lock on the file, this process's SQLite connections' included.
    bool held(const LockRange &range) const {
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = range.start;
        probe.l_len = range.length;
        return ::fcntl(fd_, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
    }

private:
    int fd_;
};

// bd1.mdb -> bd1-sustituido-20261214-093005.mdb beside it (-2, -3... when taken that second).
std::string keptNameFor(const std::string &file) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const fs::path path(file);
    const std::string base = (path.parent_path() / path.stem()).string() + "-sustituido-" + stamp;
    std::string kept = base + path.extension().string();
    for (int n = 2; fs::exists(kept) || fs::exists(kept + "-wal"); ++n)
        kept = base + "-" + std::to_string(n) + path.extension().string();
    return kept;
}

} // namespace

bool databaseInUse(const std::string &file) {
    for (const LockRange &range : {kFileLocks, kIndexLocks}) {
        const LockFile lock(file + range.suffix);
        if (lock.opened() && lock.held(range))
            return true;
    }
    return false;
}

void refuseIfInUse(const std::string &file, const std::string &notDone) {
    if (databaseInUse(file))
        throw engine::EngineError(engine::err::kLocked,
                                  "El archivo '" + file +
                                      "' está abierto en otro programa; ciérrelo en todos los "
                                      "puestos y vuelva a intentarlo. " +
                                      notDone);
}

RestoreReport restoreDatabase(const std::string &copy, const std::string &file, const ProgressFn &progress) {
    if (!fs::is_regular_file(copy))
        throw engine::EngineError(engine::err::kFileNotFound, "No se encuentra la copia '" + copy + "'.");
    refuseUnhealthyFile(copy, "La copia", "No se restaura.");
    RestoreReport report;
    if (!fs::exists(file)) {
        backupDatabase(copy, file, progress); // whole under its name or not at all
        report.check = checkDatabase(file);
        return report;
    }
    refuseIfInUse(file, "No se restaura.");
    {
        // Written in place, under the file's own lock, never swapped: a program that opened the file
        // before (even one holding no lock yet) reads either the old content or the restored one, or is
        // told the file is locked; a new file under the name would be read with the old one's pages.
        const engine::SqliteFile live = engine::openConnection(file, engine::FileAccess::exclusive);
        const engine::SqliteFile from = engine::openConnection(copy, engine::FileAccess::readOnly);
        if (engine::queryNumber(from.get(), "PRAGMA page_size", copy) !=
            engine::queryNumber(live.get(), "PRAGMA page_size", file))
            throw engine::EngineError(engine::err::kNotADatabase, "La copia '" + copy +
                                                                      "' tiene páginas de otro tamaño que '" +
                                                                      file + "'; no se restaura.");
        // The file as it is, its WAL's stores included, kept beside it first.
        report.kept = keptNameFor(file);
        backupFromConnection(live.get(), file, report.kept, progress);
        copyPages(from.get(), live.get(), copy, file, progress);
        engine::execute(live.get(), "PRAGMA wal_checkpoint(TRUNCATE)", file);
    }
    report.check = checkDatabase(file);
    return report;
}

} // namespace data
