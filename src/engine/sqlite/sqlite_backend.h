#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/connection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SqliteStatement : public StatementBackend {
public:
    SqliteStatement(sqlite3 *db, const std::string &sql, const std::string &file);
    ~SqliteStatement() override;
    void bind(int index, const Value &value) override;
    bool step() override;
    void reset() override;
    int columnCount() const override;
    std::string columnName(int index) const override;
    std::optional<ColumnOrigin> columnOrigin(int index) override;
    Value column(int index) const override;
    std::int64_t changes() const override;

private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
    std::string file_;
};

// The embedded file: WAL journal, synchronous=FULL, a busy handler that waits out other writers.
class SqliteConnection : public Connection {
public:
    // Opens an existing file shared and writable (never creating one); throws EngineError (missing,
    // unreadable, read only). `readOnly` opens it for reading on another thread.
    static std::unique_ptr<SqliteConnection> open(const std::string &path, bool readOnly = false);
    ~SqliteConnection() override;

    Backend backend() const override { return Backend::sqliteFile; }
    std::unique_ptr<StatementBackend> prepare(const std::string &sql) override;
    void execute(const std::string &sql) override;
    bool inTransaction() const override;
    void beginWrite() override;
    void beginRead() override;
    void endRead() override;
    void interrupt() override;
    void checkIdentity() override;
    TableInfo readTableInfo(const std::string &table) override;
    const std::string &name() const override { return path_; }
    std::unique_ptr<Connection> openAnother() const override;
    // `path` is the file this connection opened: not deleted, not replaced.
    bool isSameDatabase(const std::string &path) const override;
    std::int64_t othersWrites() override;

    // See Database::checkpoint.
    bool checkpoint() override;
    // Whether the WAL file beside the file holds anything (stores, perhaps carried over already).
    bool walHoldsFrames() const override { return walStamp().size > 0; }
    // Checkpoints what the WAL file holds, whoever wrote it, once the WAL file is unchanged since the
    // previous call: its writer has been quiet that long, or ended without its own checkpoint. True when
    // the main file holds everything the WAL file does.
    bool checkpointQuietWal() override;
    void addContainsFunction() override;

    // How long a statement waits for another writer before failing with kLocked.
    static constexpr int kBusyTimeoutMs = 5000;
    // At most this long does a checkpoint wait for other writers and readers.
    static constexpr int kCheckpointWaitMs = 20;

private:
    SqliteConnection(std::string path, sqlite3 *db);
    static int waitForLock(void *self, int attempts); // SQLite's busy handler
    static int waitBriefly(void *self, int attempts); // the busy handler while checkpointing
    int waitUntil(int attempts, std::chrono::milliseconds limit);

    // The WAL file's size and time of change, to see whether anyone wrote since it was last looked at.
    struct WalStamp {
        std::int64_t size = 0;
        std::int64_t changedNs = 0;
        bool operator==(const WalStamp &) const = default;
    };
    WalStamp walStamp() const;

    std::string path_;
    sqlite3 *db_;
    WalStamp walSeen_;                                // at the previous checkpointQuietWal
    WalStamp walCarried_;                             // after its last checkpoint that carried everything
    std::uint64_t device_ = 0, inode_ = 0;            // identity of the opened file
    std::chrono::steady_clock::time_point busySince_; // when the current wait for a lock began
};

// The backend as this room hands it over (the file; listed in backends.cpp by the build).
const BackendEntry &sqliteBackend();

} // namespace engine
