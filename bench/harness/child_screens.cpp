// Our clients-pending screen, driven headless the way the menu opens it.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <memory>
#include <sqlite3.h>

#include "children.h"
#include "engine/database.h"
#include "engine/sqlite_util.h"
#include "probe.h"
#include "review/screens.h"
#include "toolkit/bound_controls.h"
#include "toolkit/data_bar.h"
#include "toolkit/runtime.h"

namespace bench {
namespace {

struct ScreenRun {
    int argc = 1;
    char name[12] = "brezo-bench";
    char *argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    toolkit::Runtime runtime{toolkit::AppSettings{}};
    std::unique_ptr<review::ReviewScreen> screen;

    explicit ScreenRun(const QString &db)
    {
        runtime.setHeadless(true);
        engine::DBEngine::instance().setLocation(db.toStdString());
        screen = review::makeReviewScreen(runtime, QStringLiteral("frmClientesPendientes"));
    }
    // Shown means: loaded, first row current, fields filled and the grid's visible rows painted.
    void open()
    {
        screen->Show();
        QApplication::processEvents();
    }
    void last()
    {
        screen->datPrimaryRS()->Recordset().MoveLast();
        QApplication::processEvents();
    }
};

double since(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

bool unaccept(const QString &db, qint64 client)
{
    const auto database = engine::Database::open(db.toStdString());
    engine::Statement update(database->handle(), "UPDATE clientes SET ClienteAceptado = 0 WHERE NumeroCliente = ?1",
                             database->path());
    update.bind(1, engine::Value(std::int64_t{client}));
    update.step();
    return sqlite3_changes(database->handle()) == 1;
}

}  // namespace

int childOpen(const QString &db)
{
    ScreenRun run(db);
    QElapsedTimer t;
    t.start();
    run.open();
    report(since(t));
    return run.screen->datPrimaryRS()->Recordset().AbsolutePosition() == 0 ? 0 : 1;
}

int childLast(const QString &db)
{
    ScreenRun run(db);
    run.open();
    QElapsedTimer t;
    t.start();
    run.last();
    report(since(t));
    auto &rs = run.screen->datPrimaryRS()->Recordset();
    return rs.AbsolutePosition() == rs.RecordCount() - 1 ? 0 : 1;
}

int childOpenLast(const QString &db)
{
    ScreenRun run(db);
    QElapsedTimer t;
    t.start();
    run.open();
    run.last();
    report(since(t));
    return 0;
}

int childAccept(const QString &db)
{
    ScreenRun run(db);
    run.open();
    const auto before = run.screen->datPrimaryRS()->Recordset().RecordCount();
    const qint64 client = run.screen->txtFields(0)->text().toLongLong();
    QElapsedTimer t;
    t.start();
    run.screen->acceptButton()->click();
    QApplication::processEvents();
    report(since(t));
    // The accepted client leaves the queue; it goes back, so that every run finds the same queue.
    const bool left = run.screen->datPrimaryRS()->Recordset().RecordCount() == before - 1;
    return left && unaccept(db, client) ? 0 : 1;
}

}  // namespace bench
