#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/backend.h"
#include "engine/schema_version.h"
#include "engine/table_info.h"
#include "engine/value.h"

namespace engine {

// The base-table column that a result column reads, resolved through views.
struct ColumnOrigin {
    std::string table;
    std::string column;
};

// One prepared statement of a backend. Values are always bound, never spliced into the text.
class StatementBackend {
public:
    virtual ~StatementBackend() = default;
    virtual void bind(int index, const Value &value) = 0; // index from 1
    virtual bool step() = 0;                              // true while there is a row; throws on failure
    virtual void reset() = 0;                             // back to the start, values unbound
    virtual int columnCount() const = 0;
    virtual std::string columnName(int index) const = 0;
    virtual std::optional<ColumnOrigin> columnOrigin(int index) = 0;
    virtual Value column(int index) const = 0; // index from 0, of the current row
    virtual std::int64_t changes() const = 0;  // rows the last run changed
};

// A session of its own that hears a server's notices on some channels (LISTEN); see Connection::listen.
class NoticeListener {
public:
    virtual ~NoticeListener() = default;
    // The socket to watch for reading while the session lasts.
    virtual int socket() const = 0;
    // Takes what came, without waiting: each notice's sender (a session, as sessionId() names it) is
    // added to `senders`. False once the session is lost (the server ended it or went away).
    virtual bool drain(std::vector<int> &senders) = 0;
};

// One connection of a backend: the embedded file or a database server. The engine's SQL is the same
// for both: names double-quoted, values bound as ?1, ?2... (or ?), INSERT ... RETURNING for new keys.
class Connection {
public:
    virtual ~Connection() = default;
    virtual Backend backend() const = 0;
    virtual std::unique_ptr<StatementBackend> prepare(const std::string &sql) = 0;
    // The same for a statement of very many rows read inside a transaction: a server hands them over a
    // batch at a time, so that memory stays small and other statements run on the connection between
    // batches. The file steps through its rows as they are read anyway.
    virtual std::unique_ptr<StatementBackend> prepareLong(const std::string &sql) { return prepare(sql); }
    // Statements without results (several allowed, no values).
    virtual void execute(const std::string &sql) = 0;
    virtual bool inTransaction() const = 0;
    // A write transaction: waits for other writers up to the lock timeout, then throws kLocked.
    virtual void beginWrite() = 0;
    // A read of several statements that sees one moment of the data.
    virtual void beginRead() = 0;
    // Ends what beginRead began; never throws.
    virtual void endRead() = 0;
    // Asks a running statement to stop soon (from another thread).
    virtual void interrupt() = 0;
    // Throws unless the database is the agency's, of this program's schema version.
    virtual void checkIdentity() = 0;
    virtual TableInfo readTableInfo(const std::string &table) = 0;
    // The file or server, as messages name it (never a password).
    virtual const std::string &name() const = 0;
    // Another connection to the same database (for reading on another thread).
    virtual std::unique_ptr<Connection> openAnother() const = 0;
    // True when this connection must be replaced before its next use (a server that went away).
    virtual bool broken() const { return false; }
    // Whether `location` still names the database this connection opened (a file not deleted or
    // replaced, a server's connection not broken).
    virtual bool isSameDatabase(const std::string &location) const = 0;

    // News of other connections' writes. A server: a new session of its own listening on `channels`
    // (throws as connecting does), and this session as a notice names its sender. A file has neither
    // (nullptr, 0), but a number that changes whenever another connection commits a write (its
    // data_version; this connection's own writes leave it as it was); a server gives 0.
    virtual std::unique_ptr<NoticeListener> listen(const std::vector<std::string> &) const { return nullptr; }
    virtual int sessionId() const { return 0; }
    virtual std::int64_t othersWrites() { return 0; }

    // The file's write-ahead log (see Database::checkpoint). A server keeps its own journal: nothing to
    // carry there, so checkpoint() is done at once and the other two find nothing.
    virtual bool checkpoint() { return true; }
    // Whether the log holds anything (stores, perhaps carried over already).
    virtual bool walHoldsFrames() const { return false; }
    // Carries the log over once it is unchanged since the previous call (its writer quiet that long, or
    // ended without its own checkpoint); true when the main file then holds all of it.
    virtual bool checkpointQuietWal() { return false; }

    // Makes the finder's contains function (text_fold.h) callable in this connection's SQL; a server's
    // SQL folds with its own functions and needs none.
    virtual void addContainsFunction() {}

    // Runs a COPY ... FROM STDIN statement (text format) where the backend has one, sending the rows
    // that `next` appends to its batch, a batch at a time, until it returns false. Returns the rows
    // taken; throws EngineError as other statements do (kInternal on a backend without COPY).
    virtual std::int64_t copyIn(const std::string &sql, const std::function<bool(std::string &batch)> &next);
};

// How a location is reached, as messages and warnings tell it; a file says nothing.
struct Reach {
    std::string text;        // a server's link: "en este ordenador", "con TLS verificado", ...
    bool unverified = false; // across a network without checking that the server is the agency's
};

// A backend as its own room hands it over, so that nothing outside the room names it: the file
// (sqlite/) or the server (postgres/). The build lists the rooms it holds (backends.cpp.in).
struct BackendEntry {
    Backend backend;
    // An existing database (a file shared and writable, never created; a server by its libpq connection
    // string), its schema's identity and version checked; throws EngineError.
    std::unique_ptr<Connection> (*open)(const std::string &location);
    // The same without looking at the schema: for creating one in an empty database.
    std::unique_ptr<Connection> (*reach)(const std::string &location);
    // How `location` would be reached (throws as opening would for one it refuses); nullptr: nothing to say.
    Reach (*reachOf)(const std::string &location);
};

// The backends of this build, each from its own room.
const std::vector<const BackendEntry *> &builtBackends();
// The entry of `backend`; throws EngineError (kServerUnavailable, in Spanish) when this build left it out.
const BackendEntry &backendEntry(Backend backend);

// Throws kWrongVersion unless `version` is `expected`, this program's schema version unless a test says
// another; `database` as messages name it. An older version's message says how to upgrade it:
// `brezo-db upgrade` followed by `upgradeTarget`.
void checkSchemaVersion(const std::string &database, std::int64_t version, const std::string &upgradeTarget,
                        int expected = kSchemaVersion);

} // namespace engine
