/*
 * Runs a text search over a record model's queue on a worker thread and makes the entry it finds
 * current. A find first writes pending edits, then `launch` starts a thread that calls the shared
 * `EntrySearch` and posts its `Answer` back to the finder's thread, where `arrived` acts on it. A
 * find asked for while one runs is parked in `next_` and started once the running one's answer
 * arrives. `owner_` is the only link from a thread back to the finder, guarded by its mutex, so a
 * finder destroyed mid-search is never called.
 */
#include "review/entry_finder.h"

#include <QMetaObject>

#include "toolkit/record_model.h"
#include "toolkit/runtime.h"

namespace review {

EntryFinder::EntryFinder(toolkit::RecordModel *records, QStringList columns, QObject *parent)
    : QObject(parent), records_(records), columns_(std::move(columns)), owner_(std::make_shared<Owner>()) {
    owner_->finder = this;
}

EntryFinder::~EntryFinder() {
    {
        // Cleared under the lock, so a thread that finishes later finds no finder and posts
        // nothing.
        std::lock_guard lock(owner_->mutex);
        owner_->finder = nullptr;
    }
    if (worker_.joinable()) {
        // Detaching instead of joining keeps the window from waiting; the thread holds its own
        // copies of `search_` and `owner_`, so both outlive the finder.
        search_->interrupt(); // does not wait for the server
        worker_.detach();
    }
}

void EntryFinder::find(const QString &text, FindDirection direction, bool fromCurrent) {
    // An empty text or a closed queue does nothing and emits no signal.
    if (text.isEmpty() || !records_->isOpen())
        return;
    const Request request{text, direction, fromCurrent};
    // The parked request replaces any earlier one; `arrived` starts it once the interrupted search
    // returns.
    if (running()) {
        next_ = request;
        search_->interrupt();
        return;
    }
    // A refused write or a failure to build the search ends here with Failed, before anything is
    // marked busy.
    if (!records_->userAction([this] {
            if (records_->hasPendingEdits())
                records_->writeEdits();
            if (!search_)
                search_ = std::make_shared<engine::EntrySearch>(*records_->database());
        })) {
        emit finished(FindOutcome::Failed);
        return;
    }
    // Kept so that `arrived` can relaunch the same request past an entry it cannot place.
    running_ = request;
    toolkit::Runtime::current().setBusy(true);
    emit started();
    const std::vector<engine::Value> from = currentEntry();
    // `fromEntry` holds only when the caller asked for it and there is a current entry; with no
    // entry, `after` is empty and the search starts at the queue's start.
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
    q.source = records_->recordSource();
    for (const QString &column : columns_) {
        const int index = records_->columnIndex(column);
        // Columns the queue lacks or that do not hold text are skipped, so a numeric column in
        // `columns_` is never searched.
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
    for (const std::string &column : records_->recordSource().orderNames())
        entry.push_back(records_->value(position, records_->columnIndex(QString::fromStdString(column))));
    return entry;
}

void EntryFinder::launch(const Request &request, std::vector<engine::Value> after, bool wrapped,
                         bool fromEntry) {
    // Called before each run, since `stop` and a replaced find interrupt the same shared search.
    search_->resume();
    engine::EntrySearch::Query q = query(request, std::move(after), fromEntry);
    worker_ = std::thread([search = search_, owner = owner_, q, wrapped]() mutable {
        Answer answer;
        answer.wrapped = wrapped;
        try {
            answer.result = search->find(q);
            // The wrap: a forward search starting at entry 40 of 50, with the only match at entry
            // 3, first returns NotFound; it is repeated with `after` cleared, from the start,
            // finds entry 3 and is marked wrapped. A search already wrapped, or one that began at
            // the start, is not repeated.
            if (answer.result.outcome == engine::EntrySearch::Outcome::NotFound && !wrapped &&
                !q.after.empty()) {
                q.after.clear();
                answer.wrapped = true;
                answer.result = search->find(q);
            }
        } catch (const engine::EngineError &e) {
            answer.error = e;
        }
        // The lock keeps the destructor from clearing `finder` between the check and the post.
        std::lock_guard lock(owner->mutex);
        if (EntryFinder *finder = owner->finder)
            QMetaObject::invokeMethod(
                finder, [finder, answer] { finder->arrived(answer); }, Qt::QueuedConnection);
    });
}

void EntryFinder::arrived(const Answer &answer) {
    // The thread has already posted, so the join returns at once and leaves `running()` false,
    // which lets a parked find launch.
    worker_.join();
    if (next_) {
        const Request request = *next_;
        next_.reset();
        // Busy is cleared here because the `find` below sets it again.
        toolkit::Runtime::current().setBusy(false);
        find(request.text, request.direction, request.fromCurrent);
        return;
    }
    if (!records_ || !records_->isOpen())
        return finish(FindOutcome::Stopped);
    if (answer.error) {
        // The error is rethrown inside `userAction` so it is reported the way any failed user
        // action is.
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
    // Placing the entry may read keys; a failure there is reported like any other, never thrown
    // out of this queued call.
    std::optional<std::int64_t> position;
    if (!records_->userAction([&] { position = records_->positionOf(answer.result.entry); }))
        return finish(FindOutcome::Failed);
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

} // namespace review
