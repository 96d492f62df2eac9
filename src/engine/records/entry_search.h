#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/connection.h"
#include "engine/records/record_source.h"
#include "engine/value.h"

namespace engine {

class Database;
class Dynaset;

// Finds the next entry of a queue whose text columns contain a text, ignoring case and accents. The
// database does the search, on a connection of its own, so that a long one can run on another thread
// and be stopped from the thread that started it.
class EntrySearch {
public:
    // Opens the connection; throws EngineError.
    explicit EntrySearch(Database &db);
    ~EntrySearch();
    EntrySearch(const EntrySearch &) = delete;
    EntrySearch &operator=(const EntrySearch &) = delete;

    struct Query {
        RecordSource source;              // the queue, in its order
        std::vector<std::string> columns; // where the text is looked for
        std::string text;                 // as typed
        std::vector<Value> after;         // the order values of the entry to start from; empty: an end
        bool fromEntry = false;           // the entry at `after` itself may be the answer
        bool backwards = false;           // the entries before `after`, nearest first
    };
    enum class Outcome { Found, NotFound, Stopped };
    struct Result {
        Outcome outcome = Outcome::NotFound;
        std::vector<Value> entry; // the order values of the entry found
    };

    // Runs on any one thread at a time; throws EngineError when the database fails.
    Result find(const Query &query);
    // Stops a find running on another thread, which then reports Stopped, and every later one until
    // resume(). Both are called on the thread that starts the finds.
    void interrupt();
    void resume() { interrupted_ = false; }

    // The statement find() runs, and the values bound to it in order.
    static RecordSource::Condition statement(const Query &query, Backend backend);
    static std::string sql(const Query &query, Backend backend) { return statement(query, backend).sql; }

    // Where `rows`, read from `source`, list the entry of these order values; nullopt when they do
    // not (stored after the rows were read). The rows stand in the source's order, so a binary search
    // finds it; a row deleted meanwhile shows no key and is stepped over.
    static std::optional<std::int64_t> positionOf(Dynaset &rows, const RecordSource &source,
                                                  const std::vector<Value> &entry);

private:
    std::unique_ptr<Connection> connection_;
    std::atomic<bool> interrupted_{false};
};

} // namespace engine
