#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/connection.h"
#include "engine/engine_error.h"
#include "engine/value.h"

namespace engine {

class Connection;
class Recordset;
struct TableInfo;

// One open connection to the shared database: the embedded file (WAL journal, synchronous=FULL, a busy
// timeout) or a database server. Closed when the last holder releases it (held by shared_ptr).
class Database : public std::enable_shared_from_this<Database> {
public:
    // Opens an existing file, or connects to a server when `location` is a connection string (see
    // backendOf); throws EngineError (missing, unreadable, locked, wrong schema version, server
    // not reachable).
    static std::shared_ptr<Database> open(const std::string &location);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The file's path, or the server's connection string.
    const std::string &path() const { return location_; }
    // The file or server as messages name it.
    const std::string &name() const { return connection_->name(); }
    // The file or a server: what SQL beyond the engine's common dialect may say.
    Backend backend() const { return connection_->backend(); }
    // Whether `location` still names the database this connection opened (a file not deleted or replaced).
    bool isSameFile(const std::string &location) const { return connection_->isSameDatabase(location); }
    Connection &connection() { return *connection_; }

    // A table record set over `tableName` (matched without regard to case), rows in ascending key order
    // (defined in records/table_recordset.cpp).
    std::unique_ptr<Recordset> openRecordset(const std::string &tableName);

    // A base table's description (kinds, lengths, key), read once per connection; throws
    // kObjectNotFound for a name that is no table.
    const TableInfo &tableInfo(const std::string &tableName);

    // Runs one statement with its values bound to ?1, ?2...; returns how many rows it changed.
    std::int64_t run(const std::string &sql, const std::vector<Value> &values = {});
    // The first column of the statement's first row; nullopt when it gives no row.
    std::optional<Value> queryValue(const std::string &sql, const std::vector<Value> &values = {});

    // True while a Transaction (or any other) is open on this connection.
    bool inTransaction() const;

    // Carries the stores held in the WAL file into the main file, so that a plain copy of the main file
    // alone holds them. Never waits long: when another program is writing, or still reads an older
    // version of the file, it copies what it can and returns false (try again later). True when the main
    // file holds every store committed so far. Runs only outside a transaction of this connection.
    // A server keeps its own journal: always true there.
    bool checkpoint();
    // Whether this connection committed a write (or found stores in the WAL file when it opened it) that
    // no checkpoint has carried into the main file yet.
    bool writtenSinceCheckpoint() const { return written_; }
    // How many writes this connection committed so far (news of a queue tells them from others').
    std::uint64_t writesCommitted() const { return commits_; }

private:
    friend class Transaction;
    friend class DBEngine;
    Database(std::string location, std::unique_ptr<Connection> connection);
    void noteWrite();
    std::string location_;
    std::unique_ptr<Connection> connection_;
    std::map<std::string, std::unique_ptr<TableInfo>> tables_; // by lower-case name
    bool written_ = false;                                     // see writtenSinceCheckpoint()
    std::atomic<std::uint64_t> commits_{0};                    // see writesCommitted()
};

// RAII write transaction (BEGIN IMMEDIATE, waits out other writers up to the busy timeout);
// rolls back unless commit() was called. Inside another transaction of the same connection it is a
// savepoint: its own work is undone on failure, the outer one decides about the rest.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    void commit();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    Database &db_;
    bool nested_ = false;
    bool done_ = false;
};

// Reads that belong together (a page of rows) in one read transaction: one snapshot of the file, and
// its read lock taken once instead of once per statement. Inside another transaction it adds nothing.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Database &db);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

private:
    Database &db_;
    bool began_ = false;
};

// The engine: created at first use, kept for the run. Knows where the database lives (a build setting).
class DBEngine {
public:
    static DBEngine &instance();
    // "bd1" (the default) means bd1.mdb in the current directory; a connection string means a server
    // (see backendOf); any other value is a path to the file (".mdb" added when it has no extension).
    void setLocation(const std::string &location);
    const std::string &location() const { return location_; }
    // The database that the names used by code ("bd1") and by data bars ("bd1.mdb") both mean; any other
    // name is taken as a path or connection string of its own.
    std::string resolve(const std::string &name) const;
    // Opens the file shared and writable. The engine keeps the last connection it opened and hands it
    // out again while the file at that path is still the same file: closing the last connection to a
    // WAL database checkpoints it, which would cost every button press a round of disk syncs.
    std::shared_ptr<Database> openDatabase(const std::string &name);
    // Lets the kept connection go (it closes once no one else holds it, checkpointing what it wrote).
    void releaseKeptConnection() { kept_.reset(); }

    // Called after every committed write of any connection, on the thread that wrote; the program
    // uses it to checkpoint once it has been idle a moment. Returns the listener it replaces.
    std::function<void()> setWriteListener(std::function<void()> listener);
    // Checkpoints every open connection that wrote since its last checkpoint (on the thread that uses
    // them); true when all are done, false when some must be tried again later.
    bool checkpointWritten();
    // Checkpoints the kept connection's file once its WAL file has been unchanged a while, whoever wrote
    // it: stores of a program that ended before its own checkpoint reach the main file while this one
    // holds the file open, though it writes nothing. Called while idle; nothing on a server.
    void checkpointLeftOver();

private:
    friend class Database;
    void noteWrite(Database &db);

    std::string location_ = "bd1";
    std::shared_ptr<Database> kept_;
    std::mutex writesMutex_;                       // guards the two below
    std::vector<std::weak_ptr<Database>> written_; // connections with stores not yet checkpointed
    std::function<void()> writeListener_;
};

// The backend a location names: a server for a libpq connection string (it holds '=' or starts with
// postgresql:// or postgres://), the file otherwise. Database::open opens what this says.
Backend backendOf(const std::string &location);
// Whether a location names a database server rather than a file.
inline bool isServerLocation(const std::string &location) {
    return backendOf(location) == Backend::postgresServer;
}
// A connection to `location` by the backend it names: opened (the schema checked, as Database::open) or
// only reached (to create a schema). Throw EngineError, in Spanish for a backend this build left out.
std::unique_ptr<Connection> openConnectionTo(const std::string &location);
std::unique_ptr<Connection> reachConnectionTo(const std::string &location);
// How `location` is reached (a server's link); empty for a file.
Reach reachOf(const std::string &location);

} // namespace engine
