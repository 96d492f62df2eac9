// The statistics window over the million-client file: from its opening to its last chart in, and the
// longest its event loop went without a turn meanwhile; and the same aggregate statements as a script
// for the sqlite3 shell.
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "children.h"
#include "engine/database.h"
#include "probe.h"
#include "screen_run.h"
#include "statistics/chart_building.h"
#include "statistics/statistics_form.h"
#include "statistics/statistics_queries.h"

namespace bench {

namespace {

statistics::Month thisMonth() {
    return {QDate::currentDate().year(), QDate::currentDate().month()};
}

// A value as the shell's .parameter command takes it.
std::string shellValue(const engine::Value &value) {
    if (const auto *text = std::get_if<std::string>(&value))
        return "'" + *text + "'";
    if (const auto *whole = std::get_if<std::int64_t>(&value))
        return std::to_string(*whole);
    if (const auto *real = std::get_if<double>(&value))
        return std::to_string(*real);
    return "NULL";
}

} // namespace

int childStatistics(const QString &db) {
    HeadlessProgram program(db);
    statistics::StatisticsForm form(program.runtime, engine::DBEngine::instance());
    bool done = false;
    QObject::connect(&form, &statistics::StatisticsForm::readingDone, [&] { done = true; });

    PauseWatch pauses;
    QElapsedTimer t;
    t.start();
    pauses.start();
    form.show();
    while (!done)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = t.nsecsElapsed() / 1e6;
    report(ms);
    pauses.report();
    return program.runtime.shownMessages().empty() ? 0 : 1;
}

int childStatisticsScript(const QString &db) {
    auto database = engine::Database::open(db.toStdString());
    std::printf(".timer on\n");
    for (const statistics::ChartDesign &design : statistics::charts())
        for (const statistics::Query &query : statistics::queriesOf(*database, design.kind, thisMonth())) {
            std::printf(".parameter init\n.parameter clear\n");
            for (size_t i = 0; i < query.values.size(); ++i)
                std::printf(".parameter set ?%zu %s\n", i + 1, shellValue(query.values[i]).c_str());
            std::printf("%s;\n", query.sql.c_str());
        }
    return 0;
}

} // namespace bench
