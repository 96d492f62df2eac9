// Times opening frmClientesPendientes until its first row, its fields and its visible grid rows are
// painted, and pressing "last" on its data bar, on two database files in one run (median of runs).
//   review_open_timing SMALL.mdb LARGE.mdb [runs]
#include <QApplication>
#include <QElapsedTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/database.h"
#include "engine/records/dynaset.h"
#include "review/review_screen.h"
#include "review/screens.h"
#include "toolkit/data_bar.h"
#include "toolkit/record_model.h"
#include "toolkit/runtime.h"

namespace {

// Medians, in milliseconds, of one file's runs, plus the record count seen on the last run.
struct Times {
    double open;
    double last;
    long long rows;
};

// Takes the vector by value, so sorting leaves the caller's samples alone; with an even count it
// returns the upper middle value, e.g. four samples give the third smallest; needs at least one
// sample.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Points the engine at the file, then on each run builds a fresh screen, times show plus a full
// grab, finds the data bar's button named "Último" and times its click plus another grab.
Times measure(toolkit::Runtime &runtime, const char *file, int runs) {
    engine::DBEngine::instance().setLocation(file);
    std::vector<double> open, last;
    long long rows = 0;
    for (int i = 0; i < runs; ++i) {
        auto screen = review::makeReviewScreen(runtime, QStringLiteral("frmClientesPendientes"));
        QElapsedTimer timer;
        timer.start();
        screen->show();
        screen->window()->grab(); // paints every visible control, the grid's visible rows included
        open.push_back(timer.nsecsElapsed() / 1e6);
        rows = screen->records().recordCount();
        QToolButton *lastButton = nullptr;
        for (QToolButton *b : screen->ui().dataBar->findChildren<QToolButton *>())
            if (b->accessibleName() == QStringLiteral("Último"))
                lastButton = b;
        timer.restart();
        lastButton->click();
        screen->window()->grab();
        last.push_back(timer.nsecsElapsed() / 1e6);
        // After moving last the caption should read the record count; a mismatch is only reported,
        // and the run's timing is kept.
        if (screen->ui().dataBar->caption() != QStringLiteral("Record: %1").arg(rows))
            std::fprintf(stderr, "unexpected caption %s\n", qPrintable(screen->ui().dataBar->caption()));
        screen->unload();
        // Runs the deferred deletions left by unload now, so the next run does not start with the
        // previous screen's widgets still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return {median(open), median(last), rows};
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: review_open_timing SMALL.mdb LARGE.mdb [runs]\n", stderr);
        return 2;
    }
    // A zero, negative or unparsable count becomes 1, e.g. "0" gives one run, so median always has
    // a sample.
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    toolkit::Runtime runtime(toolkit::AppSettings{});
    runtime.setHeadless(true);
    const Times small = measure(runtime, argv[1], runs);
    const Times large = measure(runtime, argv[2], runs);
    std::printf("open_small_ms: %.1f (rows %lld)\nopen_large_ms: %.1f (rows %lld)\n", small.open, small.rows,
                large.open, large.rows);
    std::printf("last_small_ms: %.1f\nlast_large_ms: %.1f\n", small.last, large.last);
    // Large over small, e.g. 12.0 ms over 6.0 ms prints 2.00.
    std::printf("ratios: open %.2f, last %.2f\n", large.open / small.open, large.last / small.last);
    return 0;
}
