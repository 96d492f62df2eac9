#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "data/schema_steps.h"
#include "engine/value.h"

namespace engine {
class Connection;
class Database;
} // namespace engine

namespace data {

// Creates the agency's schema in an existing, empty database on a server, in one transaction: every one
// of `steps`. Refuses (engine::EngineError kAlreadyExists) a database that already holds tables; nothing
// changes then.
void createServerDatabase(const std::string &connection, SchemaSteps steps = shippedSteps());

// demo and bulk on a server: the database, with the schema created first when it holds no tables.
std::shared_ptr<engine::Database> openOrCreateServerDatabase(const std::string &connection);

// A write transaction on a connection of the tools' own; rolled back unless committed.
class ServerTransaction {
public:
    explicit ServerTransaction(engine::Connection &server);
    ~ServerTransaction();
    void commit();
    ServerTransaction(const ServerTransaction &) = delete;
    ServerTransaction &operator=(const ServerTransaction &) = delete;

private:
    engine::Connection &server_;
    bool done_ = false;
};

// Throws kAlreadyExists when the database holds a table or view of its own (in any schema).
void refuseDatabaseWithTables(engine::Connection &server);

// loadWithoutRules, nextCounterValue and setCounter send the server's own SQL: `server` is a server's
// connection (any, the engine's own or the tools').

// Inside the caller's transaction: runs `load` with the counter triggers of the data tables off and
// their links dropped, so that COPY writes rows at full speed; then puts the links back (checking
// every row at once, which on 1M rows took a few seconds less than a lookup per row), counts the
// queues again and turns the triggers on. Needs the tables' owner. Other connections, readers too,
// wait for these tables until the caller's transaction ends.
void loadWithoutRules(engine::Connection &server, const std::function<void()> &load);

// The next number `column`'s counter of `table` gives, read without drawing it. Throws kReadOnly when
// this connection's role may not read the counter's sequence.
std::int64_t nextCounterValue(engine::Connection &server, const std::string &table,
                              const std::string &column);
// Makes the counter give `last` + 1 next (1 when `last` is 0).
void setCounter(engine::Connection &server, const std::string &table, const std::string &column,
                std::int64_t last);

// Rows in COPY's text format, appended to a batch: fields separated by tabs, \N for no value, and
// backslash, tab, newline and carriage return escaped in texts.
class CopyRow {
public:
    explicit CopyRow(std::string &batch) : batch_(batch) {}
    CopyRow &text(std::string_view text);
    CopyRow &number(std::int64_t number);
    CopyRow &yesNo(bool yes) { return raw(yes ? "t" : "f"); }
    CopyRow &none() { return raw("\\N"); }
    // A stored value: whole and real numbers as they are (the shortest text that reads back the same
    // real number), texts escaped.
    CopyRow &value(const engine::Value &value);
    // Ends the row; the batch then holds it whole.
    void end();

private:
    CopyRow &raw(std::string_view text);
    std::string &batch_;
    bool first_ = true;
};

// COPY batches of about this many bytes are sent at a time.
inline constexpr std::size_t kCopyBatchBytes = 1 << 20;

} // namespace data
