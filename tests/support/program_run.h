#pragma once
#include <QString>
#include <QStringList>

namespace testsupport {

// A program run to its end: exit status (-1 when it crashed or did not end within the time) and output.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ProgramRun runProgram(const QString &program, const QStringList &arguments);
// brezo-db, as CTest names it in BREZO_DB_TOOL.
ProgramRun runDbTool(const QStringList &arguments);

} // namespace testsupport
