#include "backup/copy_job.h"

#include <QMetaObject>

namespace backup {

CopyJob::CopyJob(QObject *parent) : QObject(parent) {}

CopyJob::~CopyJob() {
    if (worker_.joinable())
        worker_.join();
}

bool CopyJob::start(const CopyRequest &request) {
    if (running())
        return false;
    shownPercent_ = -1;
    worker_ = std::thread([this, request] {
        const CopyOutcome outcome = makeCopy(request, [this](const data::Progress &progress) {
            const int percent = progress.total > 0 ? int(progress.done * 100 / progress.total) : 0;
            if (shownPercent_.exchange(percent) == percent)
                return;
            QMetaObject::invokeMethod(
                this, [this, progress] { emit progressed(progress.done, progress.total); },
                Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            this, [this, outcome] { arrived(outcome); }, Qt::QueuedConnection);
    });
    return true;
}

void CopyJob::arrived(const CopyOutcome &outcome) {
    worker_.join();
    emit finished(outcome);
}

} // namespace backup
