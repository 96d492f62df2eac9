/*
 * Runs helper programs to their end and gathers their exit code and output. It starts the
 * intake_writer helper with a ready-then-go exchange, and launches programs in a private mount
 * namespace with a folder bound over /etc/xdg. systemFolderUnavailable tries that launch once per
 * process and keeps the reason it failed.
 */
#include "support/program_run.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

namespace testsupport {

ProgramRun runProgram(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    ProgramRun result;
    // On a timeout the default result comes back: exitCode -1 and no output.
    if (!process.waitForFinished(300000))
        return result;
    // A crash gives -1 instead of whatever exitCode reports after an abnormal exit.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

ProgramRun runDbTool(const QStringList &arguments) {
    return runProgram(qEnvironmentVariable("BREZO_DB_TOOL"), arguments);
}

bool startIntakeWriter(QProcess &writer, const QString &file, int count, const QString &tag) {
    // The writer's errors go straight to the test's own stderr, so only its stdout carries the
    // exchange.
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/intake_writer"),
                 {file, QString::number(count), tag});
    // Any first output counts as the "ready" line; its content is not checked.
    if (!writer.waitForReadyRead(30000)) // "ready"
        return false;
    // Writing "go" and then closing stdin lets the writer start storing.
    writer.write("go\n");
    writer.closeWriteChannel();
    return true;
}

// Inside sh -c, $0 is `folder` and "$@" is the program with its arguments; a failed bind exits 99
// before exec, so the program runs only with the folder in place.
void startWithSystemFolder(QProcess &process, const QString &folder, const QString &program,
                           const QStringList &arguments) {
    // Root needs no user namespace, where it would lose its rights over other users' files (a server's
    // socket); anyone else runs as root in one of their own.
    process.start(QStringLiteral("unshare"),
                  QStringList{geteuid() == 0 ? QStringLiteral("-m") : QStringLiteral("-rm"),
                              QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("mount --bind \"$0\" /etc/xdg || exit 99; exec \"$@\""), folder,
                              program} +
                      arguments);
}

QString systemFolderUnavailable() {
    // The probe runs `true` once per process and the static keeps its verdict, so later calls cost
    // nothing; an empty text means the mount worked.
    static const QString why = [] {
        QTemporaryDir folder;
        QProcess probe;
        startWithSystemFolder(probe, folder.path(), QStringLiteral("true"), {});
        // A timeout, a crash or any non-zero exit (99 when the bind failed) gives a reason ending
        // with the probe's stderr.
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0)
            return QStringLiteral("no private mount namespace here to stand a folder in for /etc/xdg "
                                  "(unshare refused, or no /etc/xdg): ") +
                   QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
        return QString();
    }();
    return why;
}

} // namespace testsupport
