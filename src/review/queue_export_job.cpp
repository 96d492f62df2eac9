#include "review/queue_export_job.h"

#include <QMetaObject>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "data/queue_export.h"
#include "engine/engine_error.h"

namespace review {

namespace {
struct Cancelled {};
constexpr int kWorkerNice = 10;
} // namespace

QueueExportJob::QueueExportJob(QObject *parent) : QObject(parent) {}

QueueExportJob::~QueueExportJob() {
    if (!run_)
        return;
    {
        std::lock_guard lock(run_->mutex);
        run_->job = nullptr;
        run_->cancelled = true;
    }
    if (worker_.joinable())
        worker_.detach();
}

void QueueExportJob::cancel() {
    if (run_)
        run_->cancelled = true;
}

bool QueueExportJob::start(const std::string &location, const data::Queue &queue, const QString &path) {
    if (running())
        return false;
    run_ = std::make_shared<Run>();
    run_->job = this;
    worker_ = std::thread([run = run_, location, &queue, file = path.toStdString()] {
        // The window's thread comes first on a busy machine; the file's compressing thread, started
        // from this one, inherits the same place.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kWorkerNice);
        // Hands something to the job on its thread, while the job is there.
        const auto tell = [&run](auto what) {
            std::lock_guard lock(run->mutex);
            if (QueueExportJob *job = run->job)
                QMetaObject::invokeMethod(
                    job, [job, what] { what(*job); }, Qt::QueuedConnection);
        };
        bool done = false;
        qint64 rows = 0;
        QString problem;
        // Only a change of percent reaches the event loop: a hundred calls, not a million.
        int lastPercent = -1;
        try {
            rows = data::exportQueue(location, queue, file, [&](const data::Progress &progress) {
                       if (run->cancelled)
                           throw Cancelled{};
                       const int percent = progress.total > 0 ? int(progress.done * 100 / progress.total) : 0;
                       if (percent == lastPercent)
                           return;
                       lastPercent = percent;
                       tell([progress](QueueExportJob &job) {
                           emit job.progressed(progress.done, progress.total);
                       });
                   }).rows;
            done = true;
        } catch (const Cancelled &) {
        } catch (const engine::EngineError &e) {
            problem = QStringLiteral("Error %1: %2").arg(e.number()).arg(QString::fromStdString(e.text()));
        } catch (const std::exception &e) {
            problem = QString::fromStdString(e.what());
        }
        tell([done, rows, problem](QueueExportJob &job) {
            job.worker_.join();
            emit job.finished(done, rows, problem);
        });
    });
    return true;
}

} // namespace review
