#include "review/queue_export_job.h"

#include <QMetaObject>

#include "data/queue_export.h"
#include "engine/engine_error.h"

namespace review {

namespace {
struct Cancelled {};
} // namespace

QueueExportJob::QueueExportJob(QObject *parent) : QObject(parent) {}

QueueExportJob::~QueueExportJob() {
    cancelled_ = true;
    if (worker_.joinable())
        worker_.join();
}

bool QueueExportJob::start(const std::string &location, const data::Queue &queue, const QString &path) {
    if (running())
        return false;
    cancelled_ = false;
    worker_ = std::thread([this, location, &queue, file = path.toStdString()] {
        bool done = false;
        qint64 rows = 0;
        QString problem;
        // Only a change of percent reaches the event loop: a hundred calls, not a million.
        int lastPercent = -1;
        try {
            rows = data::exportQueue(location, queue, file, [&](const data::Progress &progress) {
                       if (cancelled_)
                           throw Cancelled{};
                       const int percent = progress.total > 0 ? int(progress.done * 100 / progress.total) : 0;
                       if (percent == lastPercent)
                           return;
                       lastPercent = percent;
                       QMetaObject::invokeMethod(
                           this, [this, progress] { emit progressed(progress.done, progress.total); },
                           Qt::QueuedConnection);
                   }).rows;
            done = true;
        } catch (const Cancelled &) {
        } catch (const engine::EngineError &e) {
            problem = QStringLiteral("Error %1: %2").arg(e.number()).arg(QString::fromStdString(e.text()));
        } catch (const std::exception &e) {
            problem = QString::fromStdString(e.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, done, rows, problem] {
                worker_.join();
                emit finished(done, rows, problem);
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace review
