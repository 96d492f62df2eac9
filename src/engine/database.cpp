#include "engine/database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/schema_version.h"
#include "engine/sqlite_util.h"
#include "engine/table_info.h"
#include "engine/table_recordset.h"

namespace engine {

namespace {

std::string lower(const std::string &name) {
    std::string result;
    for (char c : name)
        result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Checks what the file is before anything is written to it: ours, and of our schema version.
void checkIdentity(sqlite3 *db, const std::string &file) {
    const std::int64_t applicationId = queryNumber(db, "PRAGMA application_id", file);
    const std::int64_t version = queryNumber(db, "PRAGMA user_version", file);
    if (applicationId != kApplicationId)
        throw EngineError(err::kNotADatabase,
                          "El archivo '" + file + "' no es una base de datos de la agencia.");
    if (version != kSchemaVersion)
        throw EngineError(err::kWrongVersion, "La base de datos '" + file + "' tiene la versión " +
                                                  std::to_string(version) +
                                                  " del esquema y este programa necesita la " +
                                                  std::to_string(kSchemaVersion) + ".");
}

} // namespace

std::shared_ptr<Database> Database::open(const std::string &path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (path.empty() || !std::filesystem::exists(status))
        throw EngineError(err::kFileNotFound, "No se encuentra el archivo de base de datos '" + path + "'.");
    if (!std::filesystem::is_regular_file(status))
        throw EngineError(err::kNotADatabase, "'" + path + "' no es un archivo de base de datos.");

    sqlite3 *db = nullptr;
    // Never SQLITE_OPEN_CREATE: the program creates no database, so a wrong name must fail here.
    // NOMUTEX: a connection is used by one thread at a time, so SQLite's per-call locking only costs.
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::shared_ptr<Database> database(new Database(path, db)); // closes the handle on any failure below
    if (rc != SQLITE_OK) {
        if ((rc & 0xff) == SQLITE_CANTOPEN)
            throw EngineError(err::kReadOnly, "No se puede abrir el archivo de base de datos '" + path +
                                                  "': falta permiso para leerlo o escribirlo.");
        throw sqliteError(db, rc, path);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_handler(db, &Database::waitForLock, database.get());
    if (sqlite3_db_readonly(db, "main") == 1)
        throw EngineError(err::kReadOnly, "El archivo de base de datos '" + path +
                                              "' es de solo lectura; el programa necesita escribir en él.");
    checkIdentity(db, path);
    execute(db, "PRAGMA journal_mode = WAL", path);
    execute(db, "PRAGMA synchronous = FULL", path);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        database->device_ = static_cast<std::uint64_t>(info.st_dev);
        database->inode_ = static_cast<std::uint64_t>(info.st_ino);
    }
    return database;
}

Database::Database(std::string path, sqlite3 *db) : path_(std::move(path)), db_(db) {}

Database::~Database() {
    // Closing only checkpoints when no other program has the file open; this copies the stores either way.
    if (written_ && !inTransaction())
        checkpoint();
    sqlite3_close_v2(db_);
}

// SQLite's own busy timeout sleeps ever longer, up to 100 ms between tries; with several writers taking
// turns, a writer that sleeps that long nearly always finds the lock taken again and fails after the
// timeout while the others go on. Trying every millisecond, it gets its turn.
int Database::waitForLock(void *self, int attempts) {
    return static_cast<Database *>(self)->waitUntil(attempts, std::chrono::milliseconds(kBusyTimeoutMs));
}

int Database::waitBriefly(void *self, int attempts) {
    return static_cast<Database *>(self)->waitUntil(attempts, std::chrono::milliseconds(kCheckpointWaitMs));
}

int Database::waitUntil(int attempts, std::chrono::milliseconds limit) {
    const auto now = std::chrono::steady_clock::now();
    if (attempts == 0)
        busySince_ = now;
    if (now - busySince_ >= limit)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

bool Database::checkpoint() {
    if (inTransaction())
        return false;
    int walFrames = 0;
    int copied = 0;
    // Passive first: it copies without taking any lock that another program's press would wait for.
    if (sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, &walFrames, &copied) == SQLITE_OK &&
        copied >= walFrames) {
        written_ = false;
        return true;
    }
    // Frames newer than a snapshot someone still reads (or another checkpoint running): wait a moment
    // for them, and truncate the WAL file while at it.
    sqlite3_busy_handler(db_, &Database::waitBriefly, this);
    const int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, &walFrames, &copied);
    sqlite3_busy_handler(db_, &Database::waitForLock, this);
    if (rc != SQLITE_OK)
        return false;
    written_ = false;
    return true;
}

void Database::noteWrite() {
    DBEngine::instance().noteWrite(*this);
}

bool Database::isSameFile(const std::string &path) const {
    struct stat info {};
    return path == path_ && ::stat(path.c_str(), &info) == 0 &&
           static_cast<std::uint64_t>(info.st_dev) == device_ &&
           static_cast<std::uint64_t>(info.st_ino) == inode_;
}

std::unique_ptr<Recordset> Database::openRecordset(const std::string &tableName) {
    return std::make_unique<TableRecordset>(shared_from_this(), tableInfo(tableName));
}

const TableInfo &Database::tableInfo(const std::string &tableName) {
    auto &slot = tables_[lower(tableName)];
    if (!slot)
        slot = std::make_unique<TableInfo>(readTableInfo(db_, tableName, path_));
    return *slot;
}

bool Database::inTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

std::int64_t Database::run(const std::string &sql, const std::vector<Value> &values) {
    Statement statement(db_, sql, path_);
    for (size_t i = 0; i < values.size(); ++i)
        statement.bind(static_cast<int>(i) + 1, values[i]);
    statement.step();
    if (!inTransaction())
        noteWrite();
    return sqlite3_changes64(db_);
}

std::optional<Value> Database::queryValue(const std::string &sql, const std::vector<Value> &values) {
    Statement statement(db_, sql, path_);
    for (size_t i = 0; i < values.size(); ++i)
        statement.bind(static_cast<int>(i) + 1, values[i]);
    if (!statement.step())
        return std::nullopt;
    return statement.column(0);
}

Transaction::Transaction(Database &db) : db_(db), nested_(db.inTransaction()) {
    execute(db_.handle(), nested_ ? "SAVEPOINT brezo_inner" : "BEGIN IMMEDIATE", db_.path());
}

Transaction::~Transaction() {
    if (done_)
        return;
    if (nested_) {
        sqlite3_exec(db_.handle(), "ROLLBACK TO brezo_inner; RELEASE brezo_inner", nullptr, nullptr, nullptr);
    } else if (db_.inTransaction()) {
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit() {
    if (done_)
        return;
    execute(db_.handle(), nested_ ? "RELEASE brezo_inner" : "COMMIT", db_.path());
    done_ = true;
    // The outer commit is the one that stores (and acknowledges) the work of any savepoints inside it.
    if (!nested_)
        db_.noteWrite();
}

ReadSnapshot::ReadSnapshot(Database &db) : db_(db) {
    if (!db.inTransaction())
        began_ = sqlite3_exec(db.handle(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

ReadSnapshot::~ReadSnapshot() {
    if (began_ && db_.inTransaction() &&
        sqlite3_exec(db_.handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

DBEngine &DBEngine::instance() {
    static DBEngine engine;
    return engine;
}

void DBEngine::setLocation(const std::string &location) {
    location_ = location;
    kept_.reset();
}

std::string DBEngine::resolve(const std::string &name) const {
    const auto withExtension = [](const std::string &file) {
        return std::filesystem::path(file).has_extension() ? file : file + ".mdb";
    };
    const std::string target = sameName(name, "bd1") || sameName(name, "bd1.mdb") ? location_ : name;
    const std::filesystem::path file = withExtension(target);
    return (file.is_absolute() ? file : std::filesystem::current_path() / file).lexically_normal().string();
}

std::shared_ptr<Database> DBEngine::openDatabase(const std::string &name) {
    const std::string path = resolve(name);
    if (kept_ && kept_->isSameFile(path)) {
        // The same file may have been changed in place meanwhile, such as upgraded by another program.
        checkIdentity(kept_->handle(), path);
        return kept_;
    }
    kept_.reset(); // a deleted or replaced file is opened afresh, or reported missing
    kept_ = Database::open(path);
    return kept_;
}

std::function<void()> DBEngine::setWriteListener(std::function<void()> listener) {
    std::lock_guard lock(writesMutex_);
    std::swap(listener, writeListener_);
    return listener;
}

void DBEngine::noteWrite(Database &db) {
    std::lock_guard lock(writesMutex_);
    if (!db.written_) {
        db.written_ = true;
        // Connections closed meanwhile checkpointed themselves; a program that never idles drops them here.
        std::erase_if(written_, [](const std::weak_ptr<Database> &weak) { return weak.expired(); });
        written_.push_back(db.weak_from_this());
    }
    if (writeListener_)
        writeListener_();
}

bool DBEngine::checkpointWritten() {
    std::vector<std::weak_ptr<Database>> due;
    {
        std::lock_guard lock(writesMutex_);
        due.swap(written_);
    }
    std::vector<std::weak_ptr<Database>> unfinished;
    for (const auto &weak : due) {
        const std::shared_ptr<Database> db = weak.lock();
        if (db && db->writtenSinceCheckpoint() && !db->checkpoint())
            unfinished.push_back(weak);
    }
    std::lock_guard lock(writesMutex_);
    written_.insert(written_.end(), unfinished.begin(), unfinished.end());
    return unfinished.empty();
}

} // namespace engine
