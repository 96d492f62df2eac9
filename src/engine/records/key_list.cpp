#include "engine/records/key_list.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>
#include <unordered_map>

#include "engine/connection.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/statement.h"

namespace engine {

namespace {

std::mutex holdMutex;
std::condition_variable holdChanged;
bool readersHeld = false;

} // namespace

struct KeyList::Reading {
    Reading(std::unique_ptr<Connection> connection, size_t columns, Queries texts);
    void run(std::unique_ptr<Statement> statement);       // the reader thread
    std::int64_t countOnSnapshot(const std::string &sql); // on the reader's snapshot
    void readAll(Statement &statement);
    std::vector<std::int64_t> readPage(std::int64_t page);
    void endSnapshot();
    void waitWhileHeld();

    static constexpr std::int64_t kPageRows = 25;
    const size_t width;
    const Queries queries;
    std::unique_ptr<Connection> reader;
    std::int64_t size = 0;
    std::unique_ptr<std::int64_t[]> keys; // size * width, filled in order by the reader thread
    std::atomic<std::int64_t> arrived{0}; // rows of keys written
    std::atomic<bool> stop{false};
    std::atomic<int> waiting{0}; // callers waiting for a far page: the reader thread steps aside

    std::mutex mutex; // guards the connection's end, failure, complete and pages
    std::condition_variable completed;
    bool complete = false;
    std::string failure;                                               // why the keys could not all be read
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> pages; // far pages, read in the snapshot
    std::unique_ptr<Statement> ascending; // until the thread takes it; declared after the connection, so a
                                          // list never begun ends its statement before its snapshot
};

void KeyList::holdReaders(bool held) {
    {
        std::lock_guard lock(holdMutex);
        readersHeld = held;
    }
    holdChanged.notify_all();
}

void KeyList::Reading::waitWhileHeld() {
    std::unique_lock lock(holdMutex);
    holdChanged.wait(lock, [this] { return !readersHeld || stop; });
}

KeyList::KeyList(std::unique_ptr<Connection> reader, size_t width, Queries queries, bool startNow)
    : d_(std::make_shared<Reading>(std::move(reader), width, std::move(queries))) {
    if (startNow)
        start();
}

KeyList::Reading::Reading(std::unique_ptr<Connection> connection, size_t columns, Queries texts)
    : width(columns), queries(std::move(texts)), reader(std::move(connection)) {
    reader->beginRead();
    // The length and every key below come from the snapshot that this first read opens.
    Statement length(*reader, queries.length);
    length.bind(1, Value(queries.lengthOf));
    const Value rows = length.step() ? length.column(0) : Value();
    const auto *number = std::get_if<std::int64_t>(&rows);
    if (!number)
        throw EngineError(err::kInternal,
                          "La base de datos '" + reader->name() + "' no lleva la cuenta de esta cola.");
    size = *number;
    // A kept length is trusted only within what the tables can hold: anyone who could write it wrong
    // must not make a screen allocate it. Beyond that the queue is counted, once.
    if (size < 0 || size > length.columnKey(1, 0)) {
        try {
            size = countOnSnapshot(queries.count);
        } catch (const EngineError &error) {
            throw EngineError(error.number(),
                              "La base de datos '" + reader->name() + "' guarda " + std::to_string(*number) +
                                  " filas para la cola " + queries.lengthOf +
                                  ", que no pueden ser, y no se ha podido contarlas: " + error.text());
        }
    }
    // "Last" is the far page asked for most, often at once: its keys are read here, in the snapshot,
    // so that it never waits for the reader (on a server, for the batch it is fetching).
    if (size > 0)
        pages.emplace((size - 1) / kPageRows, readPage((size - 1) / kPageRows));
    ascending = std::make_unique<Statement>(*reader, queries.ascending, Statement::ManyRows{});
    keys = std::make_unique_for_overwrite<std::int64_t[]>(static_cast<size_t>(size) * width);
}

void KeyList::start() {
    std::lock_guard guard(d_->mutex);
    if (!d_->ascending || d_->stop)
        return; // begun already, or no longer wanted
    // The thread holds the reading too: a list destroyed meanwhile leaves it to the thread.
    thread_ = std::thread([reading = d_, statement = std::move(d_->ascending)]() mutable {
        reading->run(std::move(statement));
    });
}

void KeyList::Reading::run(std::unique_ptr<Statement> statement) {
    try {
        readAll(*statement);
    } catch (const EngineError &error) {
        std::lock_guard lock(mutex);
        failure = error.text();
    }
    statement.reset();
    std::lock_guard lock(mutex);
    endSnapshot();
    if (stop)
        keys.reset(); // no one reads a stopped list: its memory goes now, not when it is destroyed
    complete = true;
    completed.notify_all();
}

void KeyList::stop() {
    {
        std::lock_guard lock(d_->mutex);
        d_->stop = true;
        if (d_->reader)
            d_->reader->interrupt(); // does not wait for the server
    }
    {
        std::lock_guard lock(holdMutex); // so that a held reader cannot miss the wake-up
    }
    holdChanged.notify_all();
}

bool KeyList::finished() {
    std::lock_guard lock(d_->mutex);
    return d_->complete || !thread_.joinable();
}

// A reader waiting for a server that stopped answering would hold the window until the network gave up:
// it is let go, and ends with its connection (the last holder of the reading frees it, on that thread).
KeyList::~KeyList() {
    stop();
    if (!thread_.joinable())
        return;
    if (finished())
        thread_.join(); // only its last steps are left
    else
        thread_.detach();
}

std::int64_t KeyList::size() const {
    return d_->size;
}

void KeyList::Reading::readAll(Statement &statement) {
    // Behind the window being drawn: at equal priority this thread slowed the opening it serves by a
    // fifth on two cores. Lowest priority still gets its turn, so no one waiting for the keys starves.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    waitWhileHeld();
    // The statements of a far page are made ready before the first key (on a server each is a round
    // trip), so that a page wanted later waits only for its own reading.
    for (const std::string *page : {&queries.pageBefore, &queries.pageAfter})
        if (!stop)
            Statement ready(*reader, *page);
    std::int64_t row = 0;
    while (row < size && !stop && statement.step()) {
        if (waiting.load(std::memory_order_relaxed) > 0)
            std::lock_guard<std::mutex> yield(mutex); // let a far page take the connection first
        std::int64_t *rowKeys = &keys[static_cast<size_t>(row) * width];
        for (size_t t = 0; t < width; ++t)
            rowKeys[t] = statement.columnKey(static_cast<int>(t), kNoKey);
        arrived.store(++row, std::memory_order_release);
    }
    if (stop)
        return; // no one will read the rest
    // Fewer keys than the queue's recorded length: the rest read as rows that are gone.
    std::fill(keys.get() + row * static_cast<std::int64_t>(width),
              keys.get() + size * static_cast<std::int64_t>(width), kNoKey);
    arrived.store(size, std::memory_order_release);
}

std::int64_t KeyList::Reading::countOnSnapshot(const std::string &sql) {
    Statement query(*reader, sql);
    return query.step() ? query.columnKey(0, 0) : 0;
}

// Called with mutex held, once the reader thread is done with the connection.
void KeyList::Reading::endSnapshot() {
    reader.reset(); // ends the read transaction
}

const std::int64_t *KeyList::at(std::int64_t position) {
    if (position < d_->arrived.load(std::memory_order_acquire))
        return &d_->keys[static_cast<size_t>(position) * d_->width];
    const struct Waiting {
        std::atomic<int> &count;
        explicit Waiting(std::atomic<int> &c) : count(c) { ++count; }
        ~Waiting() { --count; }
    } waiting(d_->waiting);
    std::lock_guard lock(d_->mutex);
    if (!d_->failure.empty())
        throw EngineError(err::kInternal, d_->failure);
    if (position < d_->arrived.load(std::memory_order_acquire))
        return &d_->keys[static_cast<size_t>(position) * d_->width];
    const std::int64_t page = position / Reading::kPageRows;
    auto found = d_->pages.find(page);
    if (found == d_->pages.end())
        found = d_->pages.emplace(page, d_->readPage(page)).first;
    return &found->second[static_cast<size_t>(position - page * Reading::kPageRows) * d_->width];
}

// A page ahead of the reader thread, in the same snapshot (the caller holds the mutex, so it stays open),
// counted from the nearer end.
std::vector<std::int64_t> KeyList::Reading::readPage(std::int64_t page) {
    const std::int64_t first = page * kPageRows;
    const std::int64_t count = std::min(kPageRows, size - first);
    const bool fromEnd = size - first - count < first;
    Statement read(*reader, fromEnd ? queries.pageBefore : queries.pageAfter);
    read.bind(1, Value(count));
    read.bind(2, Value(fromEnd ? size - first - count : first));
    std::vector<std::int64_t> pageKeys;
    pageKeys.reserve(static_cast<size_t>(count) * width);
    while (read.step())
        for (size_t t = 0; t < width; ++t)
            pageKeys.push_back(read.columnKey(static_cast<int>(t), kNoKey));
    if (fromEnd) { // rows came last to first
        std::vector<std::int64_t> ordered;
        ordered.reserve(pageKeys.size());
        for (size_t row = pageKeys.size() / width; row-- > 0;)
            ordered.insert(ordered.end(), pageKeys.begin() + static_cast<std::ptrdiff_t>(row * width),
                           pageKeys.begin() + static_cast<std::ptrdiff_t>((row + 1) * width));
        pageKeys.swap(ordered);
        // Rows missing from a short page are its first ones.
        pageKeys.insert(pageKeys.begin(), static_cast<size_t>(count) * width - pageKeys.size(), kNoKey);
    }
    pageKeys.resize(static_cast<size_t>(count) * width, kNoKey);
    return pageKeys;
}

void KeyList::waitUntilComplete() {
    start();
    std::unique_lock lock(d_->mutex);
    d_->completed.wait(lock, [this] { return d_->complete || !thread_.joinable(); }); // not begun: stopped
    if (!d_->failure.empty())
        throw EngineError(err::kInternal, d_->failure);
}

void KeyList::erase(std::int64_t position) {
    waitUntilComplete();
    std::int64_t *row = &d_->keys[static_cast<size_t>(position) * d_->width];
    std::memmove(row, row + d_->width,
                 static_cast<size_t>(d_->size - position - 1) * d_->width * sizeof(std::int64_t));
    --d_->size;
    d_->arrived.store(d_->size, std::memory_order_release);
}

} // namespace engine
