#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "engine/connection.h"

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace engine {

class PostgresConnection;

// A statement on the server: prepared once per connection (kept by its text), run with its values
// bound as text parameters; the whole result is read at the first step, or, for one read in batches
// inside a transaction, through a cursor a batch at a time.
class PostgresStatement : public StatementBackend {
public:
    PostgresStatement(PostgresConnection &connection, std::string sql, bool inBatches = false);
    ~PostgresStatement() override;
    void bind(int index, const Value &value) override;
    bool step() override;
    void reset() override;
    int columnCount() const override;
    std::string columnName(int index) const override;
    std::optional<ColumnOrigin> columnOrigin(int index) override;
    Value column(int index) const override;
    std::int64_t changes() const override;

private:
    pg_result *description() const; // the result, or the prepared statement's description
    void clearResult();
    void fetch(); // the cursor's next batch
    void closeCursor();

    PostgresConnection &connection_;
    std::string sql_; // with $n placeholders
    std::string name_;
    std::vector<std::optional<std::string>> values_;
    pg_result *result_ = nullptr;
    mutable pg_result *described_ = nullptr;
    int row_ = -1;
    const bool inBatches_;
    std::string cursor_; // while declared
    bool more_ = false;  // the last batch came full: the cursor may hold more
};

// A connection to a PostgreSQL server through libpq. Thread-safe in the way the engine shares a reader
// connection: one exchange with the server at a time.
class PostgresConnection : public Connection {
public:
    // Connects with a libpq connection string (checked first); throws EngineError naming the server.
    static std::unique_ptr<PostgresConnection> open(const std::string &connectionString);
    // The same without checking the schema: for creating one in an empty database.
    static std::unique_ptr<PostgresConnection> connect(const std::string &connectionString);
    ~PostgresConnection() override;

    Backend backend() const override { return Backend::postgresServer; }
    std::unique_ptr<StatementBackend> prepare(const std::string &sql) override;
    std::unique_ptr<StatementBackend> prepareLong(const std::string &sql) override;
    void execute(const std::string &sql) override;
    bool inTransaction() const override;
    void beginWrite() override;
    void beginRead() override;
    void endRead() override;
    void interrupt() override;
    void checkIdentity() override;
    TableInfo readTableInfo(const std::string &table) override;
    const std::string &name() const override { return name_; }
    std::unique_ptr<Connection> openAnother() const override;
    bool broken() const override;
    // The same connection string, and the connection not broken.
    bool isSameDatabase(const std::string &connectionString) const override;
    std::unique_ptr<NoticeListener> listen(const std::vector<std::string> &channels) const override;
    int sessionId() const override;

    // See Connection::copyIn; when `next` throws the COPY is abandoned first.
    std::int64_t copyIn(const std::string &sql, const std::function<bool(std::string &batch)> &next) override;

    // The server's name for a connection string, as messages give it: "database@host:port".
    static std::string serverName(const std::string &connectionString);

private:
    friend class PostgresStatement;
    friend class PostgresListener;
    PostgresConnection(std::string connectionString, pg_conn *conn);
    // Sends and takes its result; throws EngineError on failure (reconnecting first when the server
    // went away while no transaction was open). A short exchange (a batch of rows) is not cancelled.
    pg_result *exchange(const std::function<pg_result *()> &send, bool cancellable = true);
    // Whether the server ended the session: its goodbye or the socket's end, read without waiting.
    bool sessionEnded();
    // Before anything is sent: replaces an ended session outside a transaction, throws inside one.
    void ready();
    void reconnect();
    // What a cancel of this session needs, taken by the thread that holds the connection (after each
    // connect), never while another thread uses it.
    void keepCancel();
    void begin(const std::string &sql);
    void commit();
    void rollback();
    static void noticed(void *self, const pg_result *notice);
    [[noreturn]] void fail(pg_result *result);
    std::string preparedName(const std::string &sql); // prepares on first use
    std::optional<ColumnOrigin> origin(unsigned int table, int column);

    std::string connectionString_;
    std::string name_;
    pg_conn *conn_;
    std::recursive_mutex mutex_;
    // Between BEGIN and its COMMIT or ROLLBACK: a broken connection is then not replaced, since the
    // rest of the transaction must not run on its own.
    bool transactionOpen_ = false;
    bool goodbye_ = false; // the server's FATAL notice came: it is ending the session
    // An exchange that a cancel would shorten is under way. A cancel costs the server a new process, more
    // than waiting for the end of a batch of rows, whose reader stops there anyway.
    std::atomic<bool> cancellable_{false};
    std::mutex cancelMutex_; // guards cancel_ alone: never held across a network wait
    std::shared_ptr<pg_cancel> cancel_;
    std::map<std::string, std::string> prepared_; // sql -> name, on this session
    int nextName_ = 0;                            // of prepared statements and cursors
    std::map<std::pair<unsigned int, int>, std::optional<ColumnOrigin>> origins_;
};

// The backend as this room hands it over (the server; listed in backends.cpp by the build).
const BackendEntry &postgresBackend();

} // namespace engine
