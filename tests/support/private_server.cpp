/*
 * Starts and drives a private PostgreSQL server through scripts/pg_server.sh, and keeps the
 * connection string the script prints on start in a file of a temporary folder. start must succeed
 * before conninfoFor is useful, as that method reads the saved string back. start also puts the
 * saved file's path in BREZO_TEST_SERVER_FILE, where TempDatabase reads it.
 */
#include "support/private_server.h"

#include <QFile>
#include <QProcess>
#include <QtGlobal>

#include <cstdlib>

bool PrivateServer::start(const char *prefix) {
    if (!conninfo_.isValid())
        return false;
    // mkdtemp replaces the six X's in place, so the name must be a writable buffer; prefix "pg"
    // gives a folder like /tmp/pg.ab12Cd.
    QByteArray name = "/tmp/" + QByteArray(prefix) + ".XXXXXX";
    if (!mkdtemp(name.data()))
        return false;
    folder_ = QString::fromLatin1(name);
    if (!run("start"))
        return false;
    qputenv("BREZO_TEST_SERVER_FILE", conninfo_.filePath(QStringLiteral("conninfo")).toLocal8Bit());
    return true;
}

bool PrivateServer::run(const char *action) {
    QProcess script;
    script.start(QStringLiteral("bash"), {qEnvironmentVariable("BREZO_SOURCE_DIR") + "/scripts/pg_server.sh",
                                          QString::fromLatin1(action), folder_});
    if (!script.waitForFinished(120000) || script.exitCode() != 0) {
        qWarning("pg_server.sh %s: %s", action, script.readAllStandardError().constData());
        return false;
    }
    // Only the start action's output is the connection string; other actions leave the saved one
    // as it was.
    if (QByteArray(action) == "start") {
        QFile file(conninfo_.filePath(QStringLiteral("conninfo")));
        file.open(QIODevice::WriteOnly);
        file.write(script.readAllStandardOutput());
    }
    return true;
}

std::string PrivateServer::conninfoFor(const std::string &database) const {
    QFile file(conninfo_.filePath(QStringLiteral("conninfo")));
    file.open(QIODevice::ReadOnly);
    std::string conninfo = file.readAll().trimmed().toStdString();
    // Replaces the last "dbname=plantilla" (16 characters): "host=/tmp/pg.x dbname=plantilla" for
    // database "t1" becomes "host=/tmp/pg.x dbname=t1".
    return conninfo.replace(conninfo.rfind("dbname=plantilla"), 16, "dbname=" + database);
}
