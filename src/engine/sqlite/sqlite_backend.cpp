/*
 * Implements the SQLite file backend. SqliteStatement wraps one prepared statement: it maps Value
 * alternatives to SQLite bindings and maps each stored value's type back to a Value, and it
 * reports failures as EngineError through sqliteError. SqliteConnection::open accepts only an
 * existing regular file and opens it without creating anything. It then either makes it
 * query-only, for a reader on another thread, or checks that it is writable and has the right
 * identity and schema version, switches it to WAL with FULL sync, and records its device and
 * inode. Waits for a lock go through waitUntil, which polls every millisecond until a deadline
 * counted from the first attempt; checkpoint swaps in a shorter deadline while it runs.
 * checkpointQuietWal compares WAL file stamps from one call to the next and checkpoints only after
 * a quiet interval.
 */
#include "engine/sqlite/sqlite_backend.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/engine_error.h"
#include "engine/schema_version.h"
#include "engine/sqlite/sqlite_util.h"
#include "engine/text/text_fold.h"

namespace engine {

SqliteStatement::SqliteStatement(sqlite3 *db, const std::string &sql, const std::string &file)
    : db_(db), file_(file) {
    // The byte length is passed and the tail pointer is null, so only the first statement in sql
    // is compiled.
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        // A constructor that throws runs no destructor, so anything prepared is finalized here.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw sqliteError(db, rc, file);
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

void SqliteStatement::bind(int index, const Value &value) {
    int rc = SQLITE_OK;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the Value may go away before step. Any
    // other alternative, such as std::monostate, binds NULL.
    if (const auto *i = std::get_if<std::int64_t>(&value))
        rc = sqlite3_bind_int64(stmt_, index, *i);
    else if (const auto *d = std::get_if<double>(&value))
        rc = sqlite3_bind_double(stmt_, index, *d);
    else if (const auto *s = std::get_if<std::string>(&value))
        rc = sqlite3_bind_text(stmt_, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else
        rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK)
        throw sqliteError(db_, rc, file_);
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The error is built from the handle before the reset, and the reset leaves the statement
    // ready to run again.
    EngineError error = sqliteError(db_, rc, file_);
    sqlite3_reset(stmt_);
    throw error;
}

void SqliteStatement::reset() {
    sqlite3_reset(stmt_);
    // After a reset, a reused statement starts with every parameter NULL rather than its old
    // values.
    sqlite3_clear_bindings(stmt_);
}

int SqliteStatement::columnCount() const {
    return sqlite3_column_count(stmt_);
}

std::string SqliteStatement::columnName(int index) const {
    const char *name = sqlite3_column_name(stmt_, index);
    return name ? name : "";
}

std::optional<ColumnOrigin> SqliteStatement::columnOrigin(int index) {
    const char *table = sqlite3_column_table_name(stmt_, index);
    const char *origin = sqlite3_column_origin_name(stmt_, index);
    const char *schema = sqlite3_column_database_name(stmt_, index);
    // Expressions such as count(*) have no table or origin name. Columns of an attached database
    // are also refused because only "main" is accepted.
    if (!table || !origin || !schema || std::string(schema) != "main")
        return std::nullopt;
    return ColumnOrigin{table, origin};
}

Value SqliteStatement::column(int index) const {
    // The switch goes by the storage class of the value actually stored, not by the declared type.
    // Text and blob both end in the default branch, which copies the exact byte count, so embedded
    // zero bytes survive.
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt_, index);
    case SQLITE_NULL:
        return std::monostate{};
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, index));
        return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
    }
    }
}

std::int64_t SqliteStatement::changes() const {
    // This counts the rows changed by the most recent INSERT, UPDATE or DELETE on the connection,
    // not on this statement in particular.
    return sqlite3_changes64(db_);
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const std::string &path, bool readOnly) {
    std::error_code ec;
    // The error_code overload does not throw; an unreadable path reports "not found" and gives
    // kFileNotFound.
    const auto status = std::filesystem::status(path, ec);
    if (path.empty() || !std::filesystem::exists(status))
        throw EngineError(err::kFileNotFound, "No se encuentra el archivo de base de datos '" + path + "'.");
    if (!std::filesystem::is_regular_file(status))
        throw EngineError(err::kNotADatabase, "'" + path + "' no es un archivo de base de datos.");

    sqlite3 *db = nullptr;
    // Never SQLITE_OPEN_CREATE: the program creates no database, so a wrong name must fail here.
    // NOMUTEX: a connection is used by one thread at a time, so SQLite's per-call locking only costs.
    // A reader for another thread shares its connection with the caller: FULLMUTEX.
    const int flags = SQLITE_OPEN_READWRITE | (readOnly ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX);
    // plainFileName turns a relative name such as "file:x" into "./file:x", so SQLite opens it as
    // a plain file name.
    const int rc = sqlite3_open_v2(plainFileName(path).c_str(), &db, flags, nullptr);
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(path, db)); // closes it on failure
    if (rc != SQLITE_OK) {
        // rc & 0xff is the primary code of an extended one. The file is known to exist at this
        // point, so CANTOPEN is reported as a missing permission.
        if ((rc & 0xff) == SQLITE_CANTOPEN)
            throw EngineError(err::kReadOnly, "No se puede abrir el archivo de base de datos '" + path +
                                                  "': falta permiso para leerlo o escribirlo.");
        throw sqliteError(db, rc, path);
    }
    // Extended codes let sqliteError tell SQLITE_IOERR_WRITE and its kind apart from other I/O
    // errors.
    sqlite3_extended_result_codes(db, 1);
    // The pointer stays valid because the connection owns db and closes it in its destructor.
    sqlite3_busy_handler(db, &SqliteConnection::waitForLock, connection.get());
    if (readOnly) {
        // A reader skips the identity checks and the WAL setup; query_only makes every write
        // statement on it fail.
        engine::execute(db, "PRAGMA query_only = 1", path);
        return connection;
    }
    // This returns 1 when SQLite could only open the file for reading, for example because of its
    // permissions.
    if (sqlite3_db_readonly(db, "main") == 1)
        throw EngineError(err::kReadOnly, "El archivo de base de datos '" + path +
                                              "' es de solo lectura; el programa necesita escribir en él.");
    // The identity is checked before journal_mode = WAL, which rewrites the file's header.
    connection->checkIdentity();
    engine::execute(db, "PRAGMA journal_mode = WAL", path);
    engine::execute(db, "PRAGMA synchronous = FULL", path);
    struct stat info {};
    // If stat fails, device and inode stay at 0.
    if (::stat(path.c_str(), &info) == 0) {
        connection->device_ = static_cast<std::uint64_t>(info.st_dev);
        connection->inode_ = static_cast<std::uint64_t>(info.st_ino);
    }
    return connection;
}

namespace {

std::unique_ptr<Connection> openSqliteConnection(const std::string &path) {
    return SqliteConnection::open(path);
}

} // namespace

// The file's tools create files through sqlite_util.h: reaching a file opens it, schema checked.
const BackendEntry &sqliteBackend() {
    // Being a function-local static, the entry is built once, and every caller gets the same
    // object.
    static const BackendEntry entry{Backend::sqliteFile, &openSqliteConnection, &openSqliteConnection,
                                    nullptr};
    return entry;
}

SqliteConnection::SqliteConnection(std::string path, sqlite3 *db) : path_(std::move(path)), db_(db) {}

SqliteConnection::~SqliteConnection() {
    // close_v2 defers the real close until every statement still prepared on the handle is
    // finalized.
    sqlite3_close_v2(db_);
}

std::unique_ptr<StatementBackend> SqliteConnection::prepare(const std::string &sql) {
    return std::make_unique<SqliteStatement>(db_, sql, path_);
}

void SqliteConnection::execute(const std::string &sql) {
    engine::execute(db_, sql, path_);
}

bool SqliteConnection::inTransaction() const {
    // Autocommit is off only while a BEGIN is open.
    return sqlite3_get_autocommit(db_) == 0;
}

void SqliteConnection::beginWrite() {
    // IMMEDIATE takes the write lock at BEGIN, so any lock wait happens here through the busy
    // handler. This avoids a deferred read transaction that later fails with SQLITE_BUSY when it
    // tries to write.
    execute("BEGIN IMMEDIATE");
}

void SqliteConnection::beginRead() {
    // A deferred BEGIN takes no lock and no snapshot until the first read.
    execute("BEGIN");
}

void SqliteConnection::endRead() {
    // Errors are ignored, so endRead can end a read in any state: it commits, falls back to a
    // rollback, and does nothing outside a transaction.
    if (inTransaction() && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteConnection::interrupt() {
    // Statements running on this connection stop with SQLITE_INTERRUPT; the call may come from
    // another thread.
    sqlite3_interrupt(db_);
}

// Checks what the file is before anything is written to it: ours, and of our schema version.
void SqliteConnection::checkIdentity() {
    const std::int64_t applicationId = queryNumber(db_, "PRAGMA application_id", path_);
    const std::int64_t version = queryNumber(db_, "PRAGMA user_version", path_);
    if (applicationId != kApplicationId)
        throw EngineError(err::kNotADatabase,
                          "El archivo '" + path_ + "' no es una base de datos de la agencia.");
    checkSchemaVersion(path_, version, "'" + path_ + "'");
}

TableInfo SqliteConnection::readTableInfo(const std::string &table) {
    TableInfo info;
    {
        SqliteStatement find(
            db_, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE", path_);
        find.bind(1, table);
        if (!find.step())
            throw EngineError(err::kObjectNotFound, "No se encuentra la tabla '" + table +
                                                        "' en la base de datos '" + path_ + "'.");
        info.name = std::get<std::string>(find.column(0));
    }
    // "notnull" is quoted here.
    SqliteStatement columns(db_, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)", path_);
    columns.bind(1, info.name);
    while (columns.step()) {
        ColumnSpec columnSpec;
        columnSpec.table = info.name;
        columnSpec.name = std::get<std::string>(columns.column(0));
        const std::string type = std::get<std::string>(columns.column(1));
        const bool notNull = std::get<std::int64_t>(columns.column(2)) != 0;
        const bool primaryKey = std::get<std::int64_t>(columns.column(3)) != 0;
        int autoIncrement = 0;
        // SQLite reports autoIncrement only for a column declared with AUTOINCREMENT.
        if (primaryKey)
            sqlite3_table_column_metadata(db_, "main", info.name.c_str(), columnSpec.name.c_str(), nullptr,
                                          nullptr, nullptr, nullptr, &autoIncrement);
        // info.columns.size() is read before the push_back, so it is this column's future index;
        // for example, the third column gives 2.
        if (primaryKey && sameName(type, "INTEGER"))
            info.keyColumn = static_cast<int>(info.columns.size());
        columnSpec.kind = kindOfDeclaredType(type, primaryKey && autoIncrement, columnSpec.maxLength);
        columnSpec.wholeNumber = columnSpec.kind == ColumnKind::Number && isWholeNumberType(type);
        // A primary key column counts as never null.
        columnSpec.nullable = !notNull && !primaryKey;
        info.columns.push_back(columnSpec);
    }
    SqliteStatement links(db_, "SELECT \"from\", \"table\" FROM pragma_foreign_key_list(?1)", path_);
    links.bind(1, info.name);
    // A compound foreign key gives one entry per column.
    while (links.step())
        info.links.push_back(
            {std::get<std::string>(links.column(0)), std::get<std::string>(links.column(1))});
    return info;
}

std::unique_ptr<Connection> SqliteConnection::openAnother() const {
    // The new connection is query-only and FULLMUTEX, and it skips the identity check.
    return open(path_, true);
}

void SqliteConnection::addContainsFunction() {
    const int rc = registerContainsFunction(db_);
    if (rc != SQLITE_OK)
        throw sqliteError(db_, rc, path_);
}

// SQLite's own busy timeout sleeps ever longer, up to 100 ms between tries; with several writers taking
// turns, a writer that sleeps that long nearly always finds the lock taken again and fails after the
// timeout while the others go on. Trying every millisecond, it gets its turn.
int SqliteConnection::waitForLock(void *self, int attempts) {
    return static_cast<SqliteConnection *>(self)->waitUntil(attempts,
                                                            std::chrono::milliseconds(kBusyTimeoutMs));
}

int SqliteConnection::waitBriefly(void *self, int attempts) {
    return static_cast<SqliteConnection *>(self)->waitUntil(attempts,
                                                            std::chrono::milliseconds(kCheckpointWaitMs));
}

int SqliteConnection::waitUntil(int attempts, std::chrono::milliseconds limit) {
    const auto now = std::chrono::steady_clock::now();
    // SQLite passes 0 attempts at the start of each new wait, so every wait gets its own deadline.
    // Returning 0 makes SQLite give up with SQLITE_BUSY, which sqliteError reports as kLocked.
    // With kCheckpointWaitMs, about twenty one-millisecond sleeps pass before giving up.
    if (attempts == 0)
        busySince_ = now;
    if (now - busySince_ >= limit)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

bool SqliteConnection::checkpoint() {
    // A checkpoint is refused inside a transaction, and false is returned.
    if (inTransaction())
        return false;
    int walFrames = 0;
    int copied = 0;
    // Passive first: it copies without taking any lock that another program's press would wait for.
    if (sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, &walFrames, &copied) == SQLITE_OK &&
        copied >= walFrames)
        return true;
    // Frames newer than a snapshot someone still reads (or another checkpoint running): wait a moment
    // for them, and truncate the WAL file while at it.
    sqlite3_busy_handler(db_, &SqliteConnection::waitBriefly, this);
    // TRUNCATE copies every frame and then cuts the WAL file to zero bytes.
    const int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, &walFrames, &copied);
    // The normal handler is restored whatever rc is; the C call between cannot throw.
    sqlite3_busy_handler(db_, &SqliteConnection::waitForLock, this);
    return rc == SQLITE_OK;
}

SqliteConnection::WalStamp SqliteConnection::walStamp() const {
    struct stat info {};
    // No WAL file yields a zero stamp, which walHoldsFrames reads as empty.
    if (::stat((path_ + "-wal").c_str(), &info) != 0)
        return {};
    // The change time is kept as whole nanoseconds.
    return {static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// A pragma that reads no table: no lock taken, a look at the WAL index.
std::int64_t SqliteConnection::othersWrites() {
    // The value changes when another connection commits, and stays the same across this
    // connection's own writes.
    SqliteStatement version(db_, "PRAGMA data_version", path_);
    version.step();
    const Value value = version.column(0);
    const auto *number = std::get_if<std::int64_t>(&value);
    return number ? *number : 0;
}

bool SqliteConnection::checkpointQuietWal() {
    const WalStamp now = walStamp();
    // For example, a first call that sees stamp X, when walSeen_ holds something else, only
    // records X and returns false. A second call that still sees X checkpoints. After a full
    // checkpoint, the stamp is stored in both walCarried_ and walSeen_, so a later call with an
    // unchanged WAL file returns true at once.
    const bool quiet = now == walSeen_;
    walSeen_ = now;
    if (now.size == 0 || now == walCarried_)
        return true;
    // Each WAL stamp is recorded before either return, so a change counts as one interval of
    // activity.
    if (!quiet || !checkpoint())
        return false;
    // A complete checkpoint either empties the WAL file or leaves it as it was, all of it carried over.
    walCarried_ = walSeen_ = walStamp();
    return true;
}

bool SqliteConnection::isSameDatabase(const std::string &path) const {
    struct stat info {};
    // A file replaced at the same path has another inode and so counts as a different database.
    return path == path_ && ::stat(path.c_str(), &info) == 0 &&
           static_cast<std::uint64_t>(info.st_dev) == device_ &&
           static_cast<std::uint64_t>(info.st_ino) == inode_;
}

} // namespace engine
