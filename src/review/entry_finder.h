#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/engine_error.h"
#include "engine/records/entry_search.h"

namespace toolkit {
class RecordModel;
}

namespace review {

enum class FindDirection { Next, Previous };

// What a find came to.
enum class FindOutcome {
    Found,        // the entry is current
    FoundWrapped, // found only past the queue's end (forwards) or its start (backwards)
    NotFound,
    Stopped, // the user stopped it, or a newer find took its place
    Failed,  // the database failed (reported as a data error)
};

// Finds entries of a screen's queue, in the queue's order from the current entry, whose text columns
// contain a text ignoring case and accents. The database does the search on another thread while the
// window goes on; the entry found becomes current as a move makes it (the data bar and the grid
// follow). Past the last entry the search goes on from the first (backwards: past the first, from
// the last), so that every entry is reached from anywhere.
class EntryFinder : public QObject {
    Q_OBJECT
public:
    // `columns`: the screen's text boxes' columns; those holding text are searched.
    EntryFinder(toolkit::RecordModel *records, QStringList columns, QObject *parent = nullptr);
    ~EntryFinder() override;

    // Pending edits are written first, as a move writes them (a refused write reports and finds
    // nothing). `fromCurrent`: the current entry itself may be the answer (refining a text as it is
    // typed keeps the entry while it still matches). A find started while another runs replaces it.
    void find(const QString &text, FindDirection direction, bool fromCurrent = false);
    // Stops the running find; the current entry stays.
    void stop();
    bool running() const { return worker_.joinable(); }

signals:
    void started();
    void finished(review::FindOutcome outcome);

private:
    struct Request {
        QString text;
        FindDirection direction = FindDirection::Next;
        bool fromCurrent = false;
    };
    struct Answer {
        engine::EntrySearch::Result result;
        bool wrapped = false;
        std::optional<engine::EngineError> error;
    };
    void launch(const Request &request, std::vector<engine::Value> after, bool wrapped, bool fromEntry);
    void arrived(const Answer &answer);
    void finish(FindOutcome outcome);
    engine::EntrySearch::Query query(const Request &request, std::vector<engine::Value> after,
                                     bool fromEntry) const;
    std::vector<engine::Value> currentEntry() const;

    // The finder as its find's thread reaches it: none once the finder is gone. A find waiting for a
    // server that stopped answering is not waited for; it ends on its own, with its search.
    struct Owner {
        std::mutex mutex;
        EntryFinder *finder = nullptr;
    };

    QPointer<toolkit::RecordModel> records_;
    QStringList columns_;
    std::shared_ptr<engine::EntrySearch> search_; // shared with a find's thread
    std::shared_ptr<Owner> owner_;
    std::thread worker_;
    Request running_;
    std::optional<Request> next_; // a find asked for while another ran
};

} // namespace review
