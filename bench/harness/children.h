#pragma once
// The measuring children: each runs in a fresh process, times one thing and calls bench::report().
#include <QStringList>
#include <cstdint>

namespace review {
class ReviewScreen;
}

namespace bench {

int runChild(const QString &name, const QStringList &args); // -1 when the name is unknown

int childQtModel(const QString &db);       // QSqlQueryModel + QTableView: open and jump to the last row
int childOpen(const QString &db);          // our clients-pending screen: open to its first row
int childLast(const QString &db);          // "last" on the data bar of an open screen
int childOpenLast(const QString &db);      // open + last, as the Qt model child does
int childAccept(const QString &db);        // accept action A: write + re-read
int childIntake(const QString &db, int n); // n stores through the intake's code path
int childFind(const QString &db);          // find an entry near the queue's end from its first entry
// "Hacer copia ahora" of the backup window into `folder`, until the copy is made, checked and listed.
int childBackup(const QString &db, const QString &folder);
// Ctrl+E on the clients-pending screen, to `file` (.csv or .xlsx), until the file is whole.
int childExport(const QString &db, const QString &file);
int childNewsIdle(const QString &db, int seconds, bool watched); // an open screen's CPU per minute, idle
int childNewsLatency(const QString &db, int commits);            // another desk's commit to the screen's note
// Prints the sqlite3 shell script that runs the same find (its fold function from `extension`).
int childFindScript(const QString &db, const QString &extension);
int childStatistics(const QString &db); // the statistics window: opened to its last chart in
// The import window over `sheet` (a csv): from choosing it to its report written; and the intake's own
// store of the same pairs, one transaction each.
int childImport(const QString &db, const QString &sheet);
int childImportIntake(const QString &db, const QString &sheet);
// Prints the sqlite3 shell script that runs the window's aggregate statements.
int childStatisticsScript(const QString &db);

struct FindTarget {
    std::int64_t position = 0;
    QString text;
};
FindTarget findTarget(review::ReviewScreen &screen);

} // namespace bench
