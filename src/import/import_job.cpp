#include "import/import_job.h"

#include <QMetaObject>

namespace importer {

ImportJob::ImportJob(QObject *context) : context_(context) {}

ImportJob::~ImportJob() {
    cancel_ = true;
    if (worker_.joinable())
        worker_.join();
}

bool ImportJob::start(std::function<Then(const std::atomic<bool> &cancel)> work) {
    if (running())
        return false;
    cancel_ = false;
    worker_ = std::thread([this, work = std::move(work)] {
        Then finished = work(cancel_);
        deliver([this, finished] {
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
