#include "data/restore_database.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include "data/backup_database.h"
#include "engine/engine_error.h"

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

// A descriptor that closes itself; its open-file-description locks go with it.
class LockFile {
public:
    explicit LockFile(const std::string &path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~LockFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;
    bool opened() const { return fd_ >= 0; }
    // OFD locks conflict with every other lock on the file, this process's SQLite connections' included.
    bool held(const LockRange &range) const {
        struct flock probe = lockOf(range, F_WRLCK);
        return ::fcntl(fd_, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
    }
    bool take(const LockRange &range) const {
        struct flock lock = lockOf(range, F_WRLCK);
        return ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    }

private:
    static struct flock lockOf(const LockRange &range, short type) {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = range.start;
        lock.l_len = range.length;
        return lock;
    }
    int fd_;
};

// The file's and its index's locks, taken by this process: no one else opens or reads the file until
// they go. Empty when another program holds one of them.
std::optional<std::vector<std::unique_ptr<LockFile>>> lockAgainstOthers(const std::string &file) {
    std::vector<std::unique_ptr<LockFile>> held;
    for (const LockRange &range : {kFileLocks, kIndexLocks}) {
        auto lock = std::make_unique<LockFile>(file + range.suffix);
        if (!lock->opened())
            continue; // no index: no program has the file open in WAL mode
        if (lock->held(range) || !lock->take(range))
            return std::nullopt;
        held.push_back(std::move(lock));
    }
    return held;
}

[[noreturn]] void refuseInUse(const std::string &file) {
    throw engine::EngineError(engine::err::kLocked,
                              "El archivo '" + file +
                                  "' está abierto en otro programa; ciérrelo en todos los "
                                  "puestos y vuelva a intentarlo. No se restaura.");
}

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

void syncPath(const std::string &path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw engine::EngineError(engine::err::kReadOnly, "No se puede asegurar en el disco '" + path + "'.");
    }
    ::close(fd);
}

// A second name for `from` that never replaces a file already there (a hard link).
void keepAs(const std::string &from, const std::string &to) {
    if (::link(from.c_str(), to.c_str()) != 0)
        throw engine::EngineError(engine::err::kReadOnly,
                                  "No se puede guardar '" + from + "' como '" + to + "'. No se restaura.");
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

RestoreReport restoreDatabase(const std::string &copy, const std::string &file, const ProgressFn &progress) {
    if (!fs::is_regular_file(copy))
        throw engine::EngineError(engine::err::kFileNotFound, "No se encuentra la copia '" + copy + "'.");
    refuseUnhealthyFile(copy, "La copia", "No se restaura.");
    if (databaseInUse(file))
        refuseInUse(file);

    const std::string folder = fs::absolute(file).parent_path().string();
    const std::string incoming = file + ".restaurando-" + std::to_string(::getpid());
    backupDatabase(copy, incoming, progress); // checks what it wrote
    RestoreReport report;
    try {
        syncPath(incoming, O_RDONLY);
        const auto locks = lockAgainstOthers(file);
        if (!locks)
            refuseInUse(file);
        if (fs::exists(file)) {
            // The old file and its WAL, kept together: opened, they are the database as it was.
            report.kept = keptNameFor(file);
            keepAs(file, report.kept);
            for (const char *companion : {"-wal", "-journal"})
                if (fs::exists(file + companion)) {
                    keepAs(file + companion, report.kept + companion);
                    fs::remove(file + companion); // it must not be read into the restored file
                }
        }
        fs::rename(incoming, file);
        syncPath(folder, O_RDONLY | O_DIRECTORY);
    } catch (...) {
        std::error_code ignored;
        for (const char *companion : {"", "-wal", "-shm", "-journal"})
            fs::remove(incoming + companion, ignored);
        throw;
    }
    report.check = checkDatabase(file);
    return report;
}

} // namespace data
