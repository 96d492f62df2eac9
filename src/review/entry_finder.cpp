#include "review/entry_finder.h"

#include <QMetaObject>

#include "toolkit/record_model.h"
#include "toolkit/runtime.h"

namespace review {

namespace {

// SQLite's order: no value, then numbers by value, then text by its bytes.
int compareValues(const engine::Value &a, const engine::Value &b) {
    const auto rank = [](const engine::Value &v) {
        return std::holds_alternative<std::monostate>(v) ? 0 : std::holds_alternative<std::string>(v) ? 2 : 1;
    };
    if (rank(a) != rank(b))
        return rank(a) < rank(b) ? -1 : 1;
    if (const auto *x = std::get_if<std::string>(&a)) {
        const int c = x->compare(std::get<std::string>(b));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    const auto number = [](const engine::Value &v) {
        if (const auto *i = std::get_if<std::int64_t>(&v))
            return static_cast<long double>(*i);
        if (const auto *d = std::get_if<double>(&v))
            return static_cast<long double>(*d);
        return 0.0L;
    };
    const long double x = number(a), y = number(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

int compareEntries(const std::vector<engine::Value> &a, const std::vector<engine::Value> &b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (const int c = compareValues(a[i], b[i]))
            return c;
    return 0;
}

} // namespace

EntryFinder::EntryFinder(toolkit::RecordModel *records, QStringList columns, QObject *parent)
    : QObject(parent), records_(records), columns_(std::move(columns)) {}

EntryFinder::~EntryFinder() {
    if (worker_.joinable()) {
        search_->interrupt();
        worker_.join();
    }
}

void EntryFinder::find(const QString &text, FindDirection direction, bool fromCurrent) {
    if (text.isEmpty() || !records_->isOpen())
        return;
    const Request request{text, direction, fromCurrent};
    if (running()) {
        next_ = request;
        search_->interrupt();
        return;
    }
    if (!records_->userAction([this] {
            if (records_->hasPendingEdits())
                records_->writeEdits();
            if (!search_)
                search_ = std::make_unique<engine::EntrySearch>(*records_->database());
        })) {
        emit finished(FindOutcome::Failed);
        return;
    }
    running_ = request;
    toolkit::Runtime::current().setBusy(true);
    emit started();
    const std::vector<engine::Value> from = currentEntry();
    launch(request, from, false, fromCurrent && !from.empty());
}

void EntryFinder::stop() {
    next_.reset();
    if (running())
        search_->interrupt();
}

engine::EntrySearch::Query EntryFinder::query(const Request &request, std::vector<engine::Value> after,
                                              bool fromEntry) const {
    engine::EntrySearch::Query q;
    const engine::RecordSource &source = records_->recordSource();
    q.from = source.from;
    q.order = source.orderBy;
    for (const QString &column : columns_) {
        const int index = records_->columnIndex(column);
        if (index >= 0 && records_->columnKind(index) == engine::ColumnKind::Text)
            q.columns.push_back(records_->columnName(index).toStdString());
    }
    q.text = request.text.toStdString();
    q.after = std::move(after);
    q.fromEntry = fromEntry;
    q.backwards = request.direction == FindDirection::Previous;
    return q;
}

// The queue's order values of the current entry; none on a new row or without a current row.
std::vector<engine::Value> EntryFinder::currentEntry() const {
    std::vector<engine::Value> entry;
    const std::int64_t position = records_->absolutePosition();
    if (!records_->isOpen() || position < 0)
        return entry;
    for (const std::string &column : records_->recordSource().orderBy)
        entry.push_back(records_->value(position, records_->columnIndex(QString::fromStdString(column))));
    return entry;
}

void EntryFinder::launch(const Request &request, std::vector<engine::Value> after, bool wrapped,
                         bool fromEntry) {
    search_->resume();
    engine::EntrySearch::Query q = query(request, std::move(after), fromEntry);
    worker_ = std::thread([this, q, wrapped]() mutable {
        Answer answer;
        answer.wrapped = wrapped;
        try {
            answer.result = search_->find(q);
            if (answer.result.outcome == engine::EntrySearch::Outcome::NotFound && !wrapped &&
                !q.after.empty()) {
                q.after.clear();
                answer.wrapped = true;
                answer.result = search_->find(q);
            }
        } catch (const engine::EngineError &e) {
            answer.error = e;
        }
        QMetaObject::invokeMethod(
            this, [this, answer] { arrived(answer); }, Qt::QueuedConnection);
    });
}

void EntryFinder::arrived(const Answer &answer) {
    worker_.join();
    if (next_) {
        const Request request = *next_;
        next_.reset();
        toolkit::Runtime::current().setBusy(false);
        find(request.text, request.direction, request.fromCurrent);
        return;
    }
    if (!records_ || !records_->isOpen())
        return finish(FindOutcome::Stopped);
    if (answer.error) {
        records_->userAction([&] { throw *answer.error; });
        return finish(FindOutcome::Failed);
    }
    switch (answer.result.outcome) {
    case engine::EntrySearch::Outcome::Stopped:
        return finish(FindOutcome::Stopped);
    case engine::EntrySearch::Outcome::NotFound:
        return finish(FindOutcome::NotFound);
    case engine::EntrySearch::Outcome::Found:
        break;
    }
    const std::optional<std::int64_t> position = positionOf(answer.result.entry);
    if (!position) {
        // Stored by another desk after the queue was read: not listed here, so the search goes past it.
        launch(running_, answer.result.entry, answer.wrapped, false);
        return;
    }
    const bool moved = records_->userAction([&] { records_->moveTo(toolkit::DataAction::Find, *position); });
    finish(!moved ? FindOutcome::Failed : answer.wrapped ? FindOutcome::FoundWrapped : FindOutcome::Found);
}

void EntryFinder::finish(FindOutcome outcome) {
    toolkit::Runtime::current().setBusy(false);
    emit finished(outcome);
}

// Where the screen lists an entry: the queue's rows stand in its order, so a binary search over the
// positions finds it. A row another desk deleted shows no values and is stepped over.
std::optional<std::int64_t> EntryFinder::positionOf(const std::vector<engine::Value> &entry) const {
    const toolkit::RecordModel &rows = *records_;
    rows.loadAllKeys(); // far positions answered from memory, not by a query each
    std::vector<int> columns;
    for (const std::string &column : rows.recordSource().orderBy)
        columns.push_back(rows.columnIndex(QString::fromStdString(column)));
    const auto entryAt = [&](std::int64_t position) -> std::optional<std::vector<engine::Value>> {
        std::vector<engine::Value> values;
        for (int column : columns) {
            values.push_back(rows.value(position, column));
            if (engine::isNull(values.back()))
                return std::nullopt;
        }
        return values;
    };
    std::int64_t low = 0, high = rows.recordCount();
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        std::int64_t probe = middle;
        std::optional<std::vector<engine::Value>> values;
        while (probe < high && !(values = entryAt(probe)))
            ++probe;
        if (!values) {
            high = middle;
            continue;
        }
        const int c = compareEntries(*values, entry);
        if (c == 0)
            return probe;
        if (c < 0)
            low = probe + 1;
        else
            high = middle;
    }
    return std::nullopt;
}

} // namespace review
