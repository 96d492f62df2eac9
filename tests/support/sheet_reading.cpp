/*
 * Runs tests/helpers/read_sheet.py on a spreadsheet and parses its standard output as one JSON
 * object; when the script cannot read the file, the current test fails.
 */
#include "support/sheet_reading.h"

#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

QJsonObject readSheet(const QString &path) {
    QProcess reader;
    // Debian's own Python, which has python3-openpyxl, whatever python3 comes first on the path.
    reader.start(
        QStringLiteral("/usr/bin/python3"),
        {qEnvironmentVariable("BREZO_SOURCE_DIR") + QStringLiteral("/tests/helpers/read_sheet.py"), path});
    // A timeout, a crash or a non-zero exit all fail the test with the script's stderr in the
    // message.
    if (!reader.waitForFinished(300000) || reader.exitStatus() != QProcess::NormalExit ||
        reader.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("read_sheet.py could not read %1: %2")
                                    .arg(path, QString::fromUtf8(reader.readAllStandardError()))),
                     __FILE__, __LINE__);
        return {};
    }
    // Output that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}
