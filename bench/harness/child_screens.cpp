// Our clients-pending screen, driven headless the way the menu opens it.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <memory>

#include "children.h"
#include "engine/database.h"
#include "engine/records/dynaset.h"
#include "probe.h"
#include "review/screens.h"
#include "screen_run.h"
#include "toolkit/bound_controls.h"
#include "toolkit/data_bar.h"
#include "toolkit/record_model.h"
#include "toolkit/runtime.h"

namespace bench {
namespace {

double since(const QElapsedTimer &t) {
    return t.nsecsElapsed() / 1e6;
}

// The queue's last entry, read apart; no one writes during a benchmark, so it is also the opening's.
// Names quoted and values bound, so that the same statements run on the file and on a server.
qint64 lastPending(const QString &db) {
    const auto database = engine::Database::open(db.toStdString());
    const auto key = database->queryValue(R"(SELECT max("NumeroCliente") FROM "ClientesPendientes")");
    const auto *number = key ? std::get_if<std::int64_t>(&*key) : nullptr;
    return number ? *number : -1;
}

bool unaccept(const QString &db, qint64 client) {
    const auto database = engine::Database::open(db.toStdString());
    return database->run(R"(UPDATE "clientes" SET "ClienteAceptado" = ?1 WHERE "NumeroCliente" = ?2)",
                         {engine::Value(std::int64_t{0}), engine::Value(std::int64_t{client})}) == 1;
}

} // namespace

int childOpen(const QString &db) {
    ScreenRun run(db);
    QElapsedTimer t;
    t.start();
    run.open();
    const double ms = since(t);
    run.allKeysRead();
    report(ms);
    return run.screen->records().absolutePosition() == 0 ? 0 : 1;
}

int childLast(const QString &db) {
    ScreenRun run(db);
    run.open();
    QElapsedTimer t;
    t.start();
    run.last();
    report(since(t));
    toolkit::RecordModel &rs = run.screen->records();
    return rs.absolutePosition() == rs.recordCount() - 1 ? 0 : 1;
}

// Open and at once "last", as the Qt model child does: the row shown must be the queue's true last entry.
int childOpenLast(const QString &db) {
    const qint64 expected = lastPending(db);
    ScreenRun run(db);
    QElapsedTimer t;
    t.start();
    run.open();
    run.last();
    const double ms = since(t);
    run.allKeysRead();
    report(ms);
    return run.screen->ui().text(0)->text().toLongLong() == expected ? 0 : 1;
}

int childAccept(const QString &db) {
    ScreenRun run(db);
    run.open();
    const auto before = run.screen->records().recordCount();
    const qint64 client = run.screen->ui().text(0)->text().toLongLong();
    QElapsedTimer t;
    t.start();
    run.screen->ui().acceptButton->click();
    QApplication::processEvents();
    report(since(t));
    // The accepted client leaves the queue; it goes back, so that every run finds the same queue.
    const bool left = run.screen->records().recordCount() == before - 1;
    return left && unaccept(db, client) ? 0 : 1;
}

} // namespace bench
