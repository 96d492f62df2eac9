/*
 * Runs one piece of work at a time on a worker thread and hands its results to the context
 * object's thread through Qt's queued invocation. The thread stays joinable, so running() stays
 * true, until a queued callback joins it on the context thread. That callback then runs the
 * continuation the work returned. Cancellation is one atomic flag that the work reads.
 */
#include "import/import_job.h"

#include <QMetaObject>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace importer {

namespace {
constexpr int kWorkerNice = 10;
}

ImportJob::ImportJob(QObject *context) : context_(context) {}

ImportJob::~ImportJob() {
    cancel_ = true;
    if (worker_.joinable())
        worker_.join();
}

bool ImportJob::start(std::function<Then(const std::atomic<bool> &cancel)> work) {
    if (running())
        return false;
    // Reset so that a cancel left over from an earlier piece does not stop this one at once.
    cancel_ = false;
    worker_ = std::thread([this, work = std::move(work)] {
        // The window's thread comes first on a busy machine: the worker takes the processor it leaves.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kWorkerNice);
        Then finished = work(cancel_);
        deliver([this, finished] {
            // Joined before the continuation runs, so running() is already false and the
            // continuation may call start for the next piece.
            worker_.join();
            if (finished)
                finished();
        });
    });
    return true;
}

void ImportJob::deliver(std::function<void()> onContextThread) {
    if (context_)
        QMetaObject::invokeMethod(context_, std::move(onContextThread), Qt::QueuedConnection);
}

} // namespace importer
