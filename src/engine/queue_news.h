#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class Database;
class NoticeListener;

// Whether other desks changed a queue since this desk last read it, learnt without reading the queue.
// A server tells: the schema's triggers send a notice on the queue's channel (its view's name in small
// letters) once per transaction, heard on a session of its own; a notice the desk's own connection
// sent is no news, and a lost session listens again after a wait that grows. A file is asked: its
// data_version on the kept connection changes only when another connection commits, and then the
// queue's kept length (recuentos) and count of other changes (cambios) are compared with what they were.
// One per open screen, used on the thread that uses `db`.
class QueueNews {
public:
    QueueNews(std::shared_ptr<Database> db, const std::string &view);
    ~QueueNews();
    QueueNews(const QueueNews &) = delete;
    QueueNews &operator=(const QueueNews &) = delete;

    // The socket to watch for reading: the listening session's; -1 on a file or while none is up.
    int socket() const;
    // When to call changed() again unasked, in milliseconds (the file's poll, a session being opened,
    // the next try at listening again); -1 while the socket is all there is to watch.
    int nextCheckMs() const;
    // Takes the news: what the socket brought or the file's poll (listening again when due). True when
    // the queue changed elsewhere since seen(). Throws nothing: a database that cannot answer now says no.
    bool changed();
    // The screen has just read the queue afresh: what happened so far is no news.
    void seen();
    // Whether a listening session is up (always false on a file).
    bool listening() const { return listener_ != nullptr; }

private:
    using Clock = std::chrono::steady_clock;
    struct FileState {
        std::int64_t length = -1;
        std::int64_t changes = -1;
        bool operator==(const FileState &) const = default;
    };
    FileState readFileState();
    bool fileChanged();
    bool serverChanged();
    void startListening();

    std::shared_ptr<Database> db_;
    std::string view_;
    bool server_;
    // A file: what the last look saw.
    std::int64_t othersWrites_ = 0;
    std::uint64_t ownWrites_ = 0;
    FileState state_;
    // A server.
    std::string channel_;
    std::unique_ptr<NoticeListener> listener_;
    // A session being opened, off this thread; never waited for (a server that stops answering keeps only
    // that thread, which ends with the connection).
    struct Opening;
    std::shared_ptr<Opening> opening_;
    Clock::time_point retryAt_{};
    std::chrono::milliseconds wait_;
};

} // namespace engine
