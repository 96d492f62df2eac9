#pragma once
#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

#include "backup/backup_copies.h"

namespace backup {

// One copy (or one check of a copy) at a time on a worker thread: its progress and its outcome arrive
// on the thread that started it, through the event loop, so the window never waits for it.
class CopyJob : public QObject {
    Q_OBJECT
public:
    explicit CopyJob(QObject *parent = nullptr);
    // The program ends: a running copy stops at its next step and leaves no file (or, past its last
    // step, ends whole and checked).
    ~CopyJob() override;

    // False, and nothing started, while another copy or check runs.
    bool start(const CopyRequest &request);
    bool check(const QString &folder, const QString &fileName);
    bool running() const { return worker_.joinable(); }

signals:
    void progressed(const QString &what, qint64 done, qint64 total);
    void finished(const backup::CopyOutcome &outcome);

private:
    bool run(std::function<CopyOutcome(const data::ProgressFn &)> work);
    void arrived(const CopyOutcome &outcome);
    std::thread worker_;
    std::atomic<bool> stopping_{false};
};

} // namespace backup
