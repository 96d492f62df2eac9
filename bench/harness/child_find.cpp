// Find on our clients-pending screen over a long queue: an entry near its end, searched from its first,
// as the find bar does it; and how long the window's event loop went without a turn meanwhile.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

#include "children.h"
#include "engine/database.h"
#include "engine/records/entry_search.h"
#include "engine/text/text_fold.h"
#include "probe.h"
#include "review/entry_finder.h"
#include "review/find_bar.h"
#include "review/screens.h"
#include "screen_run.h"
#include "toolkit/record_model.h"
#include "toolkit/runtime.h"

namespace bench {

// The entry the find looks for: the tenth from the end, by its NIF, typed in lower case.
FindTarget findTarget(review::ReviewScreen &screen) {
    toolkit::RecordModel &records = screen.records();
    FindTarget target;
    target.position = std::max<std::int64_t>(records.recordCount() - 10, 0);
    const engine::Value nif = records.value(target.position, records.columnIndex(QStringLiteral("NIF")));
    target.text = QString::fromStdString(std::get<std::string>(nif)).toLower();
    return target;
}

int childFind(const QString &db) {
    ScreenRun run(db);
    run.open();
    run.allKeysRead(); // a user finds once the screen is open, not while it opens
    review::ReviewScreen &screen = *run.screen;
    const FindTarget target = findTarget(screen);
    review::FindBar &bar = screen.openFindBar();
    bar.textBox()->setText(target.text);
    QApplication::processEvents();

    // A timer that wants a turn every millisecond: the longest gap between its turns is the longest
    // the window could not answer.
    QElapsedTimer sinceTurn;
    double longestPause = 0;
    QTimer turns;
    turns.setInterval(1);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longestPause = std::max(longestPause, sinceTurn.nsecsElapsed() / 1e6);
        sinceTurn.restart();
    });
    bool done = false;
    QObject::connect(screen.ui().finder, &review::EntryFinder::finished, [&] { done = true; });
    QElapsedTimer t;
    t.start();
    sinceTurn.start();
    turns.start();
    bar.findNext();
    while (!done)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = t.nsecsElapsed() / 1e6;
    longestPause = std::max(longestPause, sinceTurn.nsecsElapsed() / 1e6);
    report(ms);
    std::printf("pause_ms=%.3f\n", longestPause);
    return screen.records().absolutePosition() == target.position ? 0 : 1;
}

// What the sqlite3 shell runs for the same find: the entry's text and the query the finder sends, with
// the same values, its fold function loaded from `extension`.
int childFindScript(const QString &db, const QString &extension) {
    ScreenRun run(db);
    run.screen->load();
    const std::unique_ptr<review::ReviewScreen> &screen = run.screen;
    const FindTarget target = findTarget(*screen);
    toolkit::RecordModel &records = screen->records();
    engine::EntrySearch::Query query;
    query.source = records.recordSource();
    for (int c = 0; c < records.columnCount(); ++c)
        if (records.columnKind(c) == engine::ColumnKind::Text)
            query.columns.push_back(records.columnName(c).toStdString());
    query.text = target.text.toStdString();
    query.after = {records.value(0, records.columnIndex(QStringLiteral("NumeroCliente")))};
    std::printf(".load %s\n.parameter init\n.parameter set ?1 %lld\n.parameter set ?2 '%s'\n.timer on\n%s;\n",
                qPrintable(extension), static_cast<long long>(std::get<std::int64_t>(query.after[0])),
                engine::foldForSearch(query.text).c_str(),
                engine::EntrySearch::sql(query, engine::Backend::sqliteFile).c_str());
    return 0;
}

} // namespace bench
