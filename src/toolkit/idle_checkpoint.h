#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

namespace toolkit {

// Keeps the main database file up to date while the program runs: a moment after the last write it
// checkpoints the connections that wrote, so that copying bd1.mdb alone misses no acknowledged store.
// Never per button press (a checkpoint syncs the file, which would slow every store). It also looks at
// the file's WAL now and then, for stores that another program left there when it ended before its own
// checkpoint.
class IdleCheckpoint : public QObject {
    Q_OBJECT
public:
    static constexpr int kIdleMs = 1000; // quiet time after the last write
    static constexpr int kLongestRetryMs = 8000;

    IdleCheckpoint();
    // Checkpoints what is still due (the program's end) and gives the engine its former listener back.
    ~IdleCheckpoint() override;
    IdleCheckpoint(const IdleCheckpoint &) = delete;
    IdleCheckpoint &operator=(const IdleCheckpoint &) = delete;

    bool pending() const { return timer_.isActive(); }

private:
    void checkpointNow();

    QTimer timer_;
    QTimer watch_; // the look for stores another program left
    std::function<void()> previousListener_;
};

} // namespace toolkit
