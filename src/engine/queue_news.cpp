#include "engine/queue_news.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/connection.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/statement.h"

namespace engine {

namespace {

// A file's look costs one pragma while nobody else wrote; about once a second is news soon enough.
constexpr int kFilePollMs = 1000;
// A session being opened is looked at this often until it is up.
constexpr int kOpeningPollMs = 50;
// A lost session is opened again after the first wait, each failure doubling it up to the last.
constexpr std::chrono::milliseconds kFirstWait{250};
constexpr std::chrono::milliseconds kLongestWait{30000};

} // namespace

struct QueueNews::Opening {
    std::mutex mutex;
    bool done = false;
    std::unique_ptr<NoticeListener> listener; // none when it failed
};

QueueNews::QueueNews(std::shared_ptr<Database> db, const std::string &view)
    : db_(std::move(db)), view_(view), server_(db_->backend() == Backend::postgresServer), wait_(kFirstWait) {
    for (const char c : view)
        channel_ += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (server_)
        startListening();
    else
        seen();
}

// A session still being opened is left to its thread, which drops it when it comes.
QueueNews::~QueueNews() = default;

int QueueNews::socket() const {
    return listener_ ? listener_->socket() : -1;
}

int QueueNews::nextCheckMs() const {
    if (!server_)
        return kFilePollMs;
    if (listener_)
        return -1;
    if (opening_)
        return kOpeningPollMs;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(retryAt_ - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

bool QueueNews::changed() {
    return server_ ? serverChanged() : fileChanged();
}

void QueueNews::seen() {
    if (server_) {
        std::vector<int> senders;
        if (listener_ && !listener_->drain(senders))
            listener_.reset(), retryAt_ = Clock::now() + wait_;
        return;
    }
    try {
        othersWrites_ = db_->connection().othersWrites();
        ownWrites_ = db_->writesCommitted();
        state_ = readFileState();
    } catch (const EngineError &) {
        state_ = {}; // read again at the next look
    }
}

QueueNews::FileState QueueNews::readFileState() {
    Statement read(*db_, "SELECT (SELECT \"filas\" FROM \"recuentos\" WHERE \"vista\" = ?1), "
                         "(SELECT \"veces\" FROM \"cambios\" WHERE \"vista\" = ?1)");
    read.bind(1, view_);
    read.step();
    return {read.columnKey(0, -1), read.columnKey(1, -1)};
}

bool QueueNews::fileChanged() {
    if (db_->inTransaction())
        return false;
    try {
        const std::int64_t others = db_->connection().othersWrites();
        const std::uint64_t own = db_->writesCommitted();
        if (others == othersWrites_ && own == ownWrites_)
            return false;
        // The desk's own writes change the queue as well: what they leave is the new mark. When another
        // desk wrote too since the last look, any change counts as news.
        const bool othersWrote = others != othersWrites_;
        othersWrites_ = others;
        ownWrites_ = own;
        const FileState now = readFileState();
        const bool news = othersWrote && now != state_;
        state_ = now;
        return news;
    } catch (const EngineError &) {
        return false; // a file locked for a moment: the next look
    }
}

void QueueNews::startListening() {
    // The opening thread holds the connection only to reach its connect function (which reads nothing
    // the desk's own statements change).
    auto opening = std::make_shared<Opening>();
    try {
        std::thread([db = db_, channel = channel_, opening]() mutable {
            std::unique_ptr<NoticeListener> listener;
            try {
                listener = db->connection().listen({channel});
            } catch (const std::exception &) {
                // told as no listener: tried again after a wait
            }
            db.reset();
            std::lock_guard lock(opening->mutex);
            opening->listener = std::move(listener);
            opening->done = true;
        }).detach();
    } catch (const std::system_error &) {
        opening->done = true; // no thread to spare now: tried again after a wait
    }
    opening_ = std::move(opening);
}

bool QueueNews::serverChanged() {
    if (!listener_) {
        if (opening_) {
            {
                std::lock_guard lock(opening_->mutex);
                if (!opening_->done)
                    return false;
                listener_ = std::move(opening_->listener);
            }
            opening_.reset();
            if (listener_) {
                wait_ = kFirstWait;
            } else {
                retryAt_ = Clock::now() + wait_;
                wait_ = std::min(wait_ * 2, kLongestWait);
            }
        } else if (Clock::now() >= retryAt_) {
            startListening();
        }
        return false;
    }
    std::vector<int> senders;
    const bool up = listener_->drain(senders);
    const int own = db_->connection().sessionId();
    const bool news =
        std::any_of(senders.begin(), senders.end(), [own](int sender) { return sender != own; });
    if (!up) {
        listener_.reset();
        retryAt_ = Clock::now() + wait_;
    }
    return news;
}

} // namespace engine
