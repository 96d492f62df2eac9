// Ctrl+E on the clients-pending screen over the million-client file: from the export's start until
// its file is whole, and the longest the screen's event loop went without a turn meanwhile.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

#include "children.h"
#include "probe.h"
#include "review/queue_export_job.h"
#include "review/review_screen.h"
#include "screen_run.h"

namespace bench {

int childExport(const QString &db, const QString &file) {
    ScreenRun run(db);
    run.open();
    QFile::remove(file);

    PauseWatch pauses;
    QElapsedTimer t;
    t.start();
    pauses.start();
    run.screen->exportQueueTo(file);
    review::QueueExportJob *job = run.screen->ui().exportJob;
    bool done = false;
    QObject::connect(job, &review::QueueExportJob::finished, [&] { done = true; });
    while (!done)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = t.nsecsElapsed() / 1e6;
    report(ms);
    pauses.report();
    const bool whole = QFile::exists(file) && run.runtime.shownMessages().size() == 1 &&
                       run.runtime.shownMessages()[0].icon == toolkit::Icon::Information;
    QFile::remove(file);
    if (!whole)
        std::fprintf(stderr, "the export did not end with its file and its message\n");
    return whole ? 0 : 1;
}

} // namespace bench
