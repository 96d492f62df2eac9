#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class Connection;
class Statement;

// The keys of a long queue exactly as they stood at one moment, each at a fixed position however other
// programs write meanwhile.
//
// A connection of its own opens one read snapshot, takes the queue's length from it and reads every key
// in order on a background thread; the caller meanwhile gets the first rows as soon as they arrive, and
// a position far ahead of the reader is answered by a query in that same snapshot. Once every key is in,
// the snapshot ends, so that a screen left open keeps no old version of the file alive.
class KeyList {
public:
    // What to run, each reading `width` key columns in the queue's order:
    struct Queries {
        // Two numbers: the queue's rows as the database keeps them, and a cheap bound that no true
        // length exceeds (one statement: a round trip on a server).
        std::string length;
        std::string lengthOf;   // bound as ?1 of `length`
        std::string count;      // one number: the queue's rows counted, when the kept one cannot be right
        std::string ascending;  // every key, first to last
        std::string pageAfter;  // ?1 rows from offset ?2, first to last
        std::string pageBefore; // ?1 rows from offset ?2 counted from the end, last to first
    };
    static constexpr std::int64_t kNoKey =
        std::numeric_limits<std::int64_t>::min(); // no row of that table (outer join)

    // Reads on `reader`, a connection of its own to the database. The snapshot and the length are taken
    // here; the background reading begins here too, or with start() when `startNow` is false (a position
    // wanted meanwhile is read in the snapshot). Throws EngineError when the database cannot be read or a
    // query is wrong.
    KeyList(std::unique_ptr<Connection> reader, size_t width, Queries queries, bool startNow = true);
    // Stops the reading without waiting for it: a reader still waiting for the database (a server that
    // stopped answering) is left to end on its own thread, which then frees the connection and the keys.
    ~KeyList();
    KeyList(const KeyList &) = delete;
    KeyList &operator=(const KeyList &) = delete;

    std::int64_t size() const;
    // The `width` keys of a row; kNoKey where the snapshot had none. Throws EngineError if the file
    // could not be read.
    const std::int64_t *at(std::int64_t position);
    // Blocks until every key is in; throws EngineError if reading them failed.
    void waitUntilComplete();
    // Begins the background reading, if it has not begun.
    void start();
    // Asks the reading to end without waiting for it: the list is no longer read, only destroyed.
    void stop();
    // The row leaves the list (deleted here); the rows after it move up.
    void erase(std::int64_t position);

    // For tests: while held, reader threads wait before their first key, so that every position is
    // answered by a query in the snapshot until the hold ends.
    static void holdReaders(bool held);

private:
    // Everything the reader thread touches, shared with it: the thread may outlive the list.
    struct Reading;
    bool finished(); // the reading has ended (or never began)

    std::shared_ptr<Reading> d_;
    std::thread thread_;
};

} // namespace engine
