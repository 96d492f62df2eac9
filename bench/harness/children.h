#pragma once
// The measuring children: each runs in a fresh process, times one thing and calls bench::report().
#include <QStringList>

namespace bench {

int runChild(const QString &name, const QStringList &args); // -1 when the name is unknown

int childQtModel(const QString &db);       // QSqlQueryModel + QTableView: open and jump to the last row
int childOpen(const QString &db);          // our clients-pending screen: open to its first row
int childLast(const QString &db);          // "last" on the data bar of an open screen
int childOpenLast(const QString &db);      // open + last, as the Qt model child does
int childAccept(const QString &db);        // accept action A: write + re-read
int childIntake(const QString &db, int n); // n stores through the intake's code path

} // namespace bench
