#pragma once
#include <QObject>
#include <QString>
#include <atomic>
#include <string>
#include <thread>

#include "data/queues.h"

namespace review {

// One queue written to a spreadsheet on a worker thread (data::exportQueue: a connection and a read
// snapshot of its own), so that the screen answers meanwhile; progress and outcome arrive through the
// event loop. Cancelled, or destroyed while running, it stops within a few thousand rows and leaves no
// file.
class QueueExportJob : public QObject {
    Q_OBJECT
public:
    explicit QueueExportJob(QObject *parent = nullptr);
    ~QueueExportJob() override;

    // False, and nothing started, while an export runs.
    bool start(const std::string &location, const data::Queue &queue, const QString &path);
    void cancel() { cancelled_ = true; }
    bool running() const { return worker_.joinable(); }

signals:
    void progressed(qint64 done, qint64 total);
    // `problem`: why it failed, in Spanish; empty when done or cancelled.
    void finished(bool done, qint64 rows, const QString &problem);

private:
    std::thread worker_;
    std::atomic<bool> cancelled_{false};
};

} // namespace review
