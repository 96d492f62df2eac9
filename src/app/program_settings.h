#pragma once
#include <QSettings>
#include <QString>

namespace app {

// The programs' own settings (per user, native format), shared by brezo98, brezo98-proyecto and
// brezo98-admin.
QSettings programSettings();

// Which database the programs use: a PostgreSQL server given by a libpq connection string, or, when
// none is set, the file of their build settings. No password is ever kept here.
class DatabaseSetting {
public:
    static constexpr const char *kKey = "baseDeDatos/servidor";

    // The stored connection string, or empty for the file.
    static QString server();
    // What the engine opens: the server when one is set, else `fileLocation`.
    static QString location(const QString &fileLocation);
    // Stores a connection string, or with an empty one goes back to the file. Returns an empty string
    // on success, else why it failed. The caller checks the server first.
    static QString store(const QString &connection);
    // A server as the programs name it: its connection string and how it is reached (in this computer,
    // with verified TLS, or unverified); for a string the programs refuse, only why.
    static QString describeServer(const QString &connection);
};

} // namespace app
