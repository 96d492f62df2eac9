#include "support/program_run.h"

#include <QCoreApplication>
#include <QProcess>

namespace testsupport {

ProgramRun runProgram(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    ProgramRun result;
    if (!process.waitForFinished(300000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

ProgramRun runDbTool(const QStringList &arguments) {
    return runProgram(qEnvironmentVariable("BREZO_DB_TOOL"), arguments);
}

bool startIntakeWriter(QProcess &writer, const QString &file, int count, const QString &tag) {
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/intake_writer"),
                 {file, QString::number(count), tag});
    if (!writer.waitForReadyRead(30000)) // "ready"
        return false;
    writer.write("go\n");
    writer.closeWriteChannel();
    return true;
}

} // namespace testsupport
