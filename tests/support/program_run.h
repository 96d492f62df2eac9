#pragma once
#include <QString>
#include <QStringList>

class QProcess;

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

// Starts tests/helpers/intake_writer storing `count` clients named TAG0, TAG1... into `file` and lets
// it go; false when it did not say it was ready.
bool startIntakeWriter(QProcess &writer, const QString &file, int count, const QString &tag);

// Starts `program` with `folder` mounted over /etc/xdg in a private mount namespace, where it runs as root:
// the system-wide codes it reads and writes are the test's, never the computer's. Exit status 99 when it
// could not be mounted.
void startWithSystemFolder(QProcess &process, const QString &folder, const QString &program,
                           const QStringList &arguments);
// Why startWithSystemFolder cannot be used here (no user namespaces, no /etc/xdg); empty when it can.
QString systemFolderUnavailable();

} // namespace testsupport
