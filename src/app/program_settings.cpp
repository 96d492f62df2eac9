/*
 * Reads and writes which database the programs use, under a single key in a per-user settings
 * store. Each programSettings() call builds the store from the same format, scope, organization
 * and application names, so all calls reach the same values. server() and location() read the key;
 * store() writes or removes it and reports failure as Spanish text; describeServer() turns a
 * connection string into the wording the programs show.
 */
#include "app/program_settings.h"

#include <QFile>

#include "engine/database.h"
#include "engine/engine_error.h"

namespace app {

QSettings programSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Inmobiliaria BREZO"),
                     QStringLiteral("Brezo98"));
}

QString DatabaseSetting::server() {
    return programSettings().value(QLatin1String(kKey)).toString();
}

QString DatabaseSetting::location(const QString &fileLocation) {
    const QString connection = server();
    return connection.isEmpty() ? fileLocation : connection;
}

// An empty connection removes the key, so server() then returns empty and location() falls back to
// the file.
QString DatabaseSetting::store(const QString &connection) {
    QSettings s = programSettings();
    if (connection.isEmpty())
        s.remove(QLatin1String(kKey));
    else
        s.setValue(QLatin1String(kKey), connection);
    s.sync();
    if (s.status() != QSettings::NoError)
        return QStringLiteral("No se pudo escribir la configuración en %1.").arg(s.fileName());
    // Runs only after a sync with no error, and limits the settings file to its owner's read and
    // write.
    QFile::setPermissions(s.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    return {};
}

QString DatabaseSetting::describeServer(const QString &connection) {
    try {
        const engine::Reach reach = engine::reachOf(connection.toStdString());
        return QStringLiteral("el servidor PostgreSQL '%1', %2")
            .arg(connection, QString::fromStdString(reach.text));
    } catch (const engine::EngineError &e) {
        // The error text loses its last character before it goes inside the parentheses.
        return QStringLiteral("un servidor PostgreSQL que no se puede usar (%1)")
            .arg(QString::fromStdString(e.text()).chopped(1));
    }
}

} // namespace app
