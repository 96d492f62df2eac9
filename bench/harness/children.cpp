/*
 * Maps a child's name from the command line to the measuring function it runs. The first argument
 * is always the database. Some children take a second (folder, file, extension, count), and
 * newsidle also reads a third. A name not listed returns -1, which main reports as an unknown
 * child.
 */
#include "children.h"

namespace bench {

int runChild(const QString &name, const QStringList &args) {
    // QStringList::value gives an empty string for a missing argument, so a short argument list
    // reaches the child as empty text or, through toInt, as 0.
    const QString db = args.value(0);
    if (name == QLatin1String("qtmodel"))
        return childQtModel(db);
    if (name == QLatin1String("open"))
        return childOpen(db);
    if (name == QLatin1String("last"))
        return childLast(db);
    if (name == QLatin1String("openlast"))
        return childOpenLast(db);
    if (name == QLatin1String("accept"))
        return childAccept(db);
    if (name == QLatin1String("find"))
        return childFind(db);
    if (name == QLatin1String("findscript"))
        return childFindScript(db, args.value(1));
    if (name == QLatin1String("statistics"))
        return childStatistics(db);
    if (name == QLatin1String("statisticsscript"))
        return childStatisticsScript(db);
    if (name == QLatin1String("intake"))
        return childIntake(db, args.value(1).toInt());
    if (name == QLatin1String("import"))
        return childImport(db, args.value(1));
    if (name == QLatin1String("importintake"))
        return childImportIntake(db, args.value(1));
    if (name == QLatin1String("backup"))
        return childBackup(db, args.value(1));
    if (name == QLatin1String("export"))
        return childExport(db, args.value(1));
    // Any third argument other than "unwatched", including none at all, runs the watched case.
    if (name == QLatin1String("newsidle"))
        return childNewsIdle(db, args.value(1).toInt(), args.value(2) != QLatin1String("unwatched"));
    if (name == QLatin1String("newslatency"))
        return childNewsLatency(db, args.value(1).toInt());
    return -1;
}

} // namespace bench
