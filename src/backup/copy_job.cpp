/*
 * Runs one copy or check at a time on a std::thread and posts its progress and outcome back, as
 * queued calls, to the thread the job lives on. The worker is joined there when the outcome
 * arrives, so running() stays true until just before finished is emitted. The destructor sets
 * stopping_ so the next progress call throws, ending the work with its own failure, then waits for
 * the thread.
 */
#include "backup/copy_job.h"

#include <QMetaObject>

#include "engine/engine_error.h"

namespace backup {

CopyJob::CopyJob(QObject *parent) : QObject(parent) {}

CopyJob::~CopyJob() {
    stopping_ = true;
    if (worker_.joinable())
        worker_.join();
}

bool CopyJob::start(const CopyRequest &request) {
    return run([request](const data::ProgressFn &progress) { return makeCopy(request, progress); });
}

bool CopyJob::check(const QString &folder, const QString &fileName) {
    return run([folder, fileName](const data::ProgressFn &) { return checkCopy(folder, fileName); });
}

bool CopyJob::run(std::function<CopyOutcome(const data::ProgressFn &)> work) {
    if (running())
        return false;
    worker_ = std::thread([this, work = std::move(work)] {
        // Only a change of step or of percent reaches the event loop: a hundred calls, not a million.
        std::string lastWhat;
        int lastPercent = -1;
        const CopyOutcome outcome = work([&](const data::Progress &progress) {
            if (stopping_)
                throw engine::EngineError(engine::err::kReadOnly, "La copia se ha interrumpido.");
            // Example: a million-page copy sends about a hundred progress events, one for each
            // change of percent or step name.
            const int percent = progress.total > 0 ? int(progress.done * 100 / progress.total) : 0;
            if (percent == lastPercent && progress.what == lastWhat)
                return;
            lastPercent = percent;
            lastWhat = progress.what;
            QMetaObject::invokeMethod(
                this,
                [this, progress] {
                    emit progressed(QString::fromStdString(progress.what), progress.done, progress.total);
                },
                Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            this, [this, outcome] { arrived(outcome); }, Qt::QueuedConnection);
    });
    return true;
}

void CopyJob::arrived(const CopyOutcome &outcome) {
    // The worker has already queued its last call, so the join returns at once; it clears
    // running() before finished, so a slot can start the next job.
    worker_.join();
    emit finished(outcome);
}

} // namespace backup
