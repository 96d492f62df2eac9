#pragma once
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <thread>

namespace importer {

// One piece of the import's work at a time on a worker thread (reading the file, checking its rows,
// storing them): what it hands back reaches the window's thread through the event loop, so the window
// never waits for it.
class ImportJob {
public:
    // Results are delivered on `context`'s thread, while it lives.
    explicit ImportJob(QObject *context);
    // The window goes: a running piece is asked to stop at its next row and waited for.
    ~ImportJob();
    ImportJob(const ImportJob &) = delete;
    ImportJob &operator=(const ImportJob &) = delete;

    // What the window does with a piece's result, on its own thread, once the worker has ended.
    using Then = std::function<void()>;
    // Runs `work` on the worker; false, and nothing started, while another piece runs. What `work`
    // returns runs on the context's thread after the worker has ended, so it may start the next piece.
    bool start(std::function<Then(const std::atomic<bool> &cancel)> work);
    // From the worker, meanwhile (progress): runs `onContextThread` on the context's thread.
    void deliver(std::function<void()> onContextThread);
    void cancel() { cancel_ = true; }
    bool running() const { return worker_.joinable(); }

private:
    QPointer<QObject> context_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
};

} // namespace importer
