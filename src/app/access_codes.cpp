#include "app/access_codes.h"

#include <QFile>
#include <QSettings>
#include <sodium.h>

#include "app/program_settings.h"

namespace app {

namespace {

QByteArray storedHash(AccessLevel level) {
    return programSettings().value(AccessCodes::key(level)).toString().toLatin1();
}

bool verify(const QByteArray &hash, const QByteArray &password) {
    if (hash.isEmpty())
        return false;
    return crypto_pwhash_str_verify(hash.constData(), password.constData(), size_t(password.size())) == 0;
}

} // namespace

AccessCodes::AccessCodes() {
    if (sodium_init() < 0)
        qFatal("libsodium could not be initialised");
}

QString AccessCodes::key(AccessLevel level) {
    return level == AccessLevel::Director ? QStringLiteral("codes/directivo")
                                          : QStringLiteral("codes/administrador");
}

bool AccessCodes::isSet(AccessLevel level) const {
    return !storedHash(level).isEmpty();
}

QString AccessCodes::set(AccessLevel level, const QByteArray &code, Cost cost) {
    if (code.isEmpty())
        return QStringLiteral("La clave no puede estar vacía.");
    const AccessLevel other =
        level == AccessLevel::Director ? AccessLevel::Administrator : AccessLevel::Director;
    if (matches(other, code))
        return QStringLiteral("Las claves de directivo y de administrador deben ser distintas.");

    const bool minimal = cost == Cost::Minimal;
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, code.constData(), size_t(code.size()),
                          minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return QStringLiteral("No hay memoria suficiente para calcular la clave.");

    QSettings s = programSettings();
    s.setValue(key(level), QString::fromLatin1(hash));
    s.sync();
    if (s.status() != QSettings::NoError)
        return QStringLiteral("No se pudo escribir la configuración en %1.").arg(s.fileName());
    // Only the user reads the hashes.
    QFile::setPermissions(s.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    return {};
}

bool AccessCodes::matches(AccessLevel level, const QByteArray &password) const {
    const QByteArray hash = storedHash(level);
    if (!hash.isEmpty())
        ++checks_;
    return verify(hash, password);
}

} // namespace app
