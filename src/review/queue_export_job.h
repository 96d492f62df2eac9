#pragma once
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "data/queues.h"

namespace review {

// One queue written to a spreadsheet on a worker thread (data::exportQueue: a connection and a read
// snapshot of its own), so that the screen answers meanwhile; progress and outcome arrive through the
// event loop. Cancelled, or destroyed while running, it stops within a few thousand rows and leaves no
// file; destroyed, it is not waited for (a server that stopped answering would hold the window), and
// its thread removes the file as it ends.
class QueueExportJob : public QObject {
    Q_OBJECT
public:
    explicit QueueExportJob(QObject *parent = nullptr);
    ~QueueExportJob() override;

    // False, and nothing started, while an export runs.
    bool start(const std::string &location, const data::Queue &queue, const QString &path);
    void cancel();
    bool running() const { return worker_.joinable(); }

signals:
    void progressed(qint64 done, qint64 total);
    // `problem`: why it failed, in Spanish; empty when done or cancelled.
    void finished(bool done, qint64 rows, const QString &problem);

private:
    // What an export's thread shares with its job, which may go first.
    struct Run {
        std::mutex mutex;
        QueueExportJob *job = nullptr; // none once the job is gone
        std::atomic<bool> cancelled{false};
    };
    std::thread worker_;
    std::shared_ptr<Run> run_;
};

} // namespace review
