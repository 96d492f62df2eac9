#include "engine/records/key_list.h"

#include <algorithm>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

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

void KeyList::holdReaders(bool held) {
    {
        std::lock_guard lock(holdMutex);
        readersHeld = held;
    }
    holdChanged.notify_all();
}

void KeyList::waitWhileHeld() {
    std::unique_lock lock(holdMutex);
    holdChanged.wait(lock, [this] { return !readersHeld || stop_; });
}

KeyList::KeyList(std::unique_ptr<Connection> reader, size_t width, Queries queries, bool startNow)
    : width_(width), queries_(std::move(queries)), reader_(std::move(reader)) {
    reader_->beginRead();
    // The length and every key below come from the snapshot that this first read opens.
    Statement length(*reader_, queries_.length);
    length.bind(1, Value(queries_.lengthOf));
    const Value rows = length.step() ? length.column(0) : Value();
    const auto *number = std::get_if<std::int64_t>(&rows);
    if (!number)
        throw EngineError(err::kInternal,
                          "La base de datos '" + reader_->name() + "' no lleva la cuenta de esta cola.");
    size_ = *number;
    // A kept length is trusted only within what the tables can hold: anyone who could write it wrong
    // must not make a screen allocate it. Beyond that the queue is counted, once.
    if (size_ < 0 || size_ > length.columnKey(1, 0)) {
        try {
            size_ = queryNumber(queries_.count);
        } catch (const EngineError &error) {
            throw EngineError(error.number(),
                              "La base de datos '" + reader_->name() + "' guarda " + std::to_string(*number) +
                                  " filas para la cola " + queries_.lengthOf +
                                  ", que no pueden ser, y no se ha podido contarlas: " + error.text());
        }
    }
    // "Last" is the far page asked for most, often at once: its keys are read here, in the snapshot,
    // so that it never waits for the reader (on a server, for the batch it is fetching).
    if (size_ > 0)
        pages_.emplace((size_ - 1) / kPageRows, readPage((size_ - 1) / kPageRows));
    ascending_ = std::make_unique<Statement>(*reader_, queries_.ascending, Statement::ManyRows{});
    keys_ = std::make_unique_for_overwrite<std::int64_t[]>(static_cast<size_t>(size_) * width_);
    if (startNow)
        start();
}

void KeyList::start() {
    std::lock_guard guard(mutex_);
    if (!ascending_ || stop_)
        return; // begun already, or no longer wanted
    thread_ = std::thread([this, statement = std::move(ascending_)]() mutable {
        try {
            readAll(*statement);
        } catch (const EngineError &error) {
            std::lock_guard lock(mutex_);
            failure_ = error.text();
        }
        statement.reset();
        std::lock_guard lock(mutex_);
        endSnapshot();
        if (stop_)
            keys_.reset(); // no one reads a stopped list: its memory goes now, not when it is destroyed
        complete_ = true;
        completed_.notify_all();
    });
}

void KeyList::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        if (reader_)
            reader_->interrupt();
    }
    {
        std::lock_guard lock(holdMutex); // so that a held reader cannot miss the wake-up
    }
    holdChanged.notify_all();
}

bool KeyList::finished() {
    std::lock_guard lock(mutex_);
    return complete_ || !thread_.joinable();
}

KeyList::~KeyList() {
    stop();
    if (thread_.joinable())
        thread_.join();
    ascending_.reset(); // never begun: its statement ends before the snapshot
}

void KeyList::readAll(Statement &statement) {
    // Behind the window being drawn: at equal priority this thread slowed the opening it serves by a
    // fifth on two cores. Lowest priority still gets its turn, so no one waiting for the keys starves.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    waitWhileHeld();
    // The statements of a far page are made ready before the first key (on a server each is a round
    // trip), so that a page wanted later waits only for its own reading.
    for (const std::string *page : {&queries_.pageBefore, &queries_.pageAfter})
        if (!stop_)
            Statement ready(*reader_, *page);
    std::int64_t row = 0;
    while (row < size_ && !stop_ && statement.step()) {
        if (waiting_.load(std::memory_order_relaxed) > 0)
            std::lock_guard<std::mutex> yield(mutex_); // let a far page take the connection first
        std::int64_t *keys = &keys_[static_cast<size_t>(row) * width_];
        for (size_t t = 0; t < width_; ++t)
            keys[t] = statement.columnKey(static_cast<int>(t), kNoKey);
        arrived_.store(++row, std::memory_order_release);
    }
    if (stop_)
        return; // no one will read the rest
    // Fewer keys than the queue's recorded length: the rest read as rows that are gone.
    std::fill(keys_.get() + row * static_cast<std::int64_t>(width_),
              keys_.get() + size_ * static_cast<std::int64_t>(width_), kNoKey);
    arrived_.store(size_, std::memory_order_release);
}

std::int64_t KeyList::queryNumber(const std::string &sql) {
    Statement query(*reader_, sql);
    return query.step() ? query.columnKey(0, 0) : 0;
}

// Called with mutex_ held, once the reader thread is done with the connection.
void KeyList::endSnapshot() {
    reader_.reset(); // ends the read transaction
}

const std::int64_t *KeyList::at(std::int64_t position) {
    if (position < arrived_.load(std::memory_order_acquire))
        return &keys_[static_cast<size_t>(position) * width_];
    const struct Waiting {
        std::atomic<int> &count;
        explicit Waiting(std::atomic<int> &c) : count(c) { ++count; }
        ~Waiting() { --count; }
    } waiting(waiting_);
    std::lock_guard lock(mutex_);
    if (!failure_.empty())
        throw EngineError(err::kInternal, failure_);
    if (position < arrived_.load(std::memory_order_acquire))
        return &keys_[static_cast<size_t>(position) * width_];
    const std::int64_t page = position / kPageRows;
    auto found = pages_.find(page);
    if (found == pages_.end())
        found = pages_.emplace(page, readPage(page)).first;
    return &found->second[static_cast<size_t>(position - page * kPageRows) * width_];
}

// A page ahead of the reader thread, in the same snapshot (the caller holds mutex_, so it stays open),
// counted from the nearer end.
std::vector<std::int64_t> KeyList::readPage(std::int64_t page) {
    const std::int64_t first = page * kPageRows;
    const std::int64_t count = std::min(kPageRows, size_ - first);
    const bool fromEnd = size_ - first - count < first;
    Statement read(*reader_, fromEnd ? queries_.pageBefore : queries_.pageAfter);
    read.bind(1, Value(count));
    read.bind(2, Value(fromEnd ? size_ - first - count : first));
    std::vector<std::int64_t> keys;
    keys.reserve(static_cast<size_t>(count) * width_);
    while (read.step())
        for (size_t t = 0; t < width_; ++t)
            keys.push_back(read.columnKey(static_cast<int>(t), kNoKey));
    if (fromEnd) { // rows came last to first
        std::vector<std::int64_t> ordered;
        ordered.reserve(keys.size());
        for (size_t row = keys.size() / width_; row-- > 0;)
            ordered.insert(ordered.end(), keys.begin() + static_cast<std::ptrdiff_t>(row * width_),
                           keys.begin() + static_cast<std::ptrdiff_t>((row + 1) * width_));
        keys.swap(ordered);
        // Rows missing from a short page are its first ones.
        keys.insert(keys.begin(), static_cast<size_t>(count) * width_ - keys.size(), kNoKey);
    }
    keys.resize(static_cast<size_t>(count) * width_, kNoKey);
    return keys;
}

void KeyList::waitUntilComplete() {
    start();
    std::unique_lock lock(mutex_);
    completed_.wait(lock, [this] { return complete_ || !thread_.joinable(); }); // not begun: stopped
    if (!failure_.empty())
        throw EngineError(err::kInternal, failure_);
}

void KeyList::erase(std::int64_t position) {
    waitUntilComplete();
    std::int64_t *row = &keys_[static_cast<size_t>(position) * width_];
    std::memmove(row, row + width_,
                 static_cast<size_t>(size_ - position - 1) * width_ * sizeof(std::int64_t));
    --size_;
    arrived_.store(size_, std::memory_order_release);
}

} // namespace engine
