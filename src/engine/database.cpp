#include "engine/database.h"

#include <cctype>
#include <filesystem>

#include "engine/connection.h"
#include "engine/statement.h"
#include "engine/table_info.h"

namespace engine {

namespace {

std::string lower(const std::string &name) {
    std::string result;
    for (char c : name)
        result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

} // namespace

// The one place that chooses a backend's connection for a location.
std::unique_ptr<Connection> openConnectionTo(const std::string &location) {
    return backendEntry(backendOf(location)).open(location);
}

std::unique_ptr<Connection> reachConnectionTo(const std::string &location) {
    return backendEntry(backendOf(location)).reach(location);
}

Reach reachOf(const std::string &location) {
    const BackendEntry &entry = backendEntry(backendOf(location));
    return entry.reachOf ? entry.reachOf(location) : Reach{};
}

Backend backendOf(const std::string &location) {
    const bool server = location.find('=') != std::string::npos || location.rfind("postgresql://", 0) == 0 ||
                        location.rfind("postgres://", 0) == 0;
    return server ? Backend::postgresServer : Backend::sqliteFile;
}

std::shared_ptr<Database> Database::open(const std::string &location) {
    std::shared_ptr<Database> db(new Database(location, openConnectionTo(location)));
    // Stores that a program which ended before its checkpoint left in the WAL file (or that their writer
    // has not carried over yet) go into the main file now, so that a plain copy of it holds them; when
    // a reader holds them back, the idle checkpoint and the close try again.
    if (db->connection_->walHoldsFrames() && !db->checkpoint())
        db->noteWrite();
    return db;
}

// Defined here, so that the statement, which the database runs, does not include the database.
Statement::Statement(Database &db, const std::string &sql) : impl_(db.connection().prepare(sql)) {}

Database::Database(std::string location, std::unique_ptr<Connection> connection)
    : location_(std::move(location)), connection_(std::move(connection)) {}

Database::~Database() {
    // Closing only checkpoints when no other program has the file open; this copies the stores either way.
    if (written_ && !inTransaction())
        checkpoint();
}

bool Database::checkpoint() {
    if (!connection_->checkpoint())
        return false;
    written_ = false;
    return true;
}

void Database::noteWrite() {
    ++commits_;
    DBEngine::instance().noteWrite(*this);
}

const TableInfo &Database::tableInfo(const std::string &tableName) {
    auto &slot = tables_[lower(tableName)];
    if (!slot)
        slot = std::make_unique<TableInfo>(connection_->readTableInfo(tableName));
    return *slot;
}

bool Database::inTransaction() const {
    return connection_->inTransaction();
}

std::int64_t Database::run(const std::string &sql, const std::vector<Value> &values) {
    Statement statement(*this, sql);
    for (size_t i = 0; i < values.size(); ++i)
        statement.bind(static_cast<int>(i) + 1, values[i]);
    statement.step();
    if (!inTransaction())
        noteWrite();
    return statement.changes();
}

std::optional<Value> Database::queryValue(const std::string &sql, const std::vector<Value> &values) {
    Statement statement(*this, sql);
    for (size_t i = 0; i < values.size(); ++i)
        statement.bind(static_cast<int>(i) + 1, values[i]);
    if (!statement.step())
        return std::nullopt;
    return statement.column(0);
}

Transaction::Transaction(Database &db) : db_(db), nested_(db.inTransaction()) {
    if (nested_)
        db_.connection().execute("SAVEPOINT brezo_inner");
    else
        db_.connection().beginWrite();
}

Transaction::~Transaction() {
    if (done_)
        return;
    try {
        if (nested_)
            db_.connection().execute("ROLLBACK TO SAVEPOINT brezo_inner; RELEASE SAVEPOINT brezo_inner");
        else if (db_.inTransaction())
            db_.connection().execute("ROLLBACK");
    } catch (const EngineError &) {
        // The connection is gone (a server that went away): so is the transaction.
    }
}

void Transaction::commit() {
    if (done_)
        return;
    db_.connection().execute(nested_ ? "RELEASE SAVEPOINT brezo_inner" : "COMMIT");
    done_ = true;
    // The outer commit is the one that stores (and acknowledges) the work of any savepoints inside it.
    if (!nested_)
        db_.noteWrite();
}

ReadSnapshot::ReadSnapshot(Database &db) : db_(db) {
    if (db.inTransaction())
        return;
    try {
        db.connection().beginRead();
        began_ = true;
    } catch (const EngineError &) {
        // Reads go on one statement at a time.
    }
}

ReadSnapshot::~ReadSnapshot() {
    if (began_)
        db_.connection().endRead();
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
    const std::string target = sameName(name, "bd1") || sameName(name, "bd1.mdb") ? location_ : name;
    if (isServerLocation(target))
        return target;
    const std::filesystem::path file =
        std::filesystem::path(target).has_extension() ? target : target + ".mdb";
    return (file.is_absolute() ? file : std::filesystem::current_path() / file).lexically_normal().string();
}

std::shared_ptr<Database> DBEngine::openDatabase(const std::string &name) {
    const std::string location = resolve(name);
    if (kept_ && kept_->isSameFile(location)) {
        // The same file may have been changed in place meanwhile, such as upgraded by another program.
        kept_->connection().checkIdentity();
        return kept_;
    }
    kept_.reset(); // a deleted or replaced file is opened afresh, or reported missing
    kept_ = Database::open(location);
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

void DBEngine::checkpointLeftOver() {
    // Its own stores change the WAL file, so a WAL file carried whole holds none of them either.
    if (kept_ && kept_->connection_->checkpointQuietWal())
        kept_->written_ = false;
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
