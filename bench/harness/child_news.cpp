// An open review screen and its news from other desks: what watching costs while nothing happens, and
// how soon another desk's commit shows as the note.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "children.h"
#include "engine/database.h"
#include "probe.h"
#include "review/review_screen.h"
#include "screen_run.h"
#include "toolkit/queue_watch.h"

namespace bench {
namespace {

double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs the event loop until `done` or `limitMs`; false on the limit.
template <typename Done> bool waitFor(Done done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// A server's listening session is opened off the screen's thread: watching begins once it is up.
bool watching(ScreenRun &run) {
    toolkit::QueueWatch *watch = run.screen->ui().watch;
    const bool server = engine::isServerLocation(engine::DBEngine::instance().location());
    return waitFor([&] { return !server || watch->listening(); }, 10000);
}

} // namespace

// CPU time (user and system, every thread) the process spends while its open screen waits, per minute;
// `watched` false: with the screen's watch on its queue gone, what the screen costs without it (a text
// box's blinking caret repainted twice a second, say).
int childNewsIdle(const QString &db, int seconds, bool watched) {
    ScreenRun run(db);
    run.open();
    if (!watching(run))
        return 1;
    if (!watched) {
        delete run.screen->ui().watch;
        run.screen->ui().watch = nullptr;
    }
    const double before = cpuMs();
    QTimer::singleShot(seconds * 1000, &run.app, &QApplication::quit);
    QApplication::exec();
    report((cpuMs() - before) * 60.0 / seconds);
    return watched && run.screen->ui().watch->hasNews() ? 1 : 0;
}

// The median time from another connection's commit (an edit of a listed entry's phone: neither the
// length nor the keys change) to the screen's note, over `commits` commits at staggered moments.
int childNewsLatency(const QString &db, int commits) {
    ScreenRun run(db);
    run.open();
    if (!watching(run))
        return 1;
    const auto other = engine::Database::open(db.toStdString());
    const char *const sql = R"(UPDATE "clientes" SET "Telefono" = ?1 WHERE "NumeroCliente" = )"
                            R"((SELECT min("NumeroCliente") FROM "ClientesPendientes"))";
    const auto phone = other->queryValue(
        R"(SELECT "Telefono" FROM "clientes" WHERE "NumeroCliente" = (SELECT min("NumeroCliente") FROM "ClientesPendientes"))");
    toolkit::QueueWatch *watch = run.screen->ui().watch;
    std::vector<double> latencies;
    for (int i = 0; i < commits; ++i) {
        // Commits fall anywhere in the file's polling second.
        QElapsedTimer pause;
        pause.start();
        waitFor([&] { return pause.elapsed() >= 100 + (i * 373) % 1000; }, 2000);
        other->run(sql, {engine::Value(std::string(i % 2 ? "600000001" : "600000002"))});
        QElapsedTimer t;
        t.start();
        if (!waitFor([&] { return watch->hasNews(); }, 10000))
            return 1;
        latencies.push_back(t.nsecsElapsed() / 1e6);
        run.screen->refreshQueue();
    }
    other->run(sql, {phone.value_or(engine::Value())});
    std::sort(latencies.begin(), latencies.end());
    report(latencies[latencies.size() / 2]);
    return 0;
}

} // namespace bench
