/*
 * Keeps the login's access codes in a server's "claves" table, the system-wide settings file or
 * the user's settings, and checks typed passwords against them. Every read and write first asks
 * place(): a place fixed by at(), else the server when a connection string was given, else the
 * system file when it holds any level's key, else the user's settings. Locally, set() hashes a
 * code with libsodium and store() writes the hash; a server gets the code itself, hashes it with
 * bcrypt and checks passwords for the desks.
 */
#include "app/access_codes.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <algorithm>
#include <sodium.h>

#include "app/program_settings.h"
#include "engine/database.h"

namespace app {

namespace {

// An empty hash, as read for a level with no code, never matches, so an unset level refuses every
// password, the empty one included.
bool verify(const QByteArray &hash, const QByteArray &password) {
    if (hash.isEmpty())
        return false;
    return crypto_pwhash_str_verify(hash.constData(), password.constData(), size_t(password.size())) == 0;
}

// A function-local static, so that setSystemFolderForTests changes what every later systemFile()
// call returns.
QString &systemFolder() {
    static QString folder = QStringLiteral("/etc/xdg");
    return folder;
}

QSettings systemSettings() {
    return QSettings(AccessCodes::systemFile(), QSettings::IniFormat);
}

// A key for any one level makes the system file the place in force, even when another level has
// none there.
bool systemHasCodes() {
    const QSettings s = systemSettings();
    for (const toolkit::LevelRow &row : toolkit::accessLevels())
        if (s.contains(AccessCodes::key(row.level)))
            return true;
    return false;
}

// sync() writes the file before status() is read, so a failed write is reported; permissions are
// set only after a successful one.
QString written(QSettings &s, QFile::Permissions permissions) {
    s.sync();
    if (s.status() != QSettings::NoError)
        return QStringLiteral("No se pudo escribir la configuración en %1.").arg(s.fileName());
    QFile::setPermissions(s.fileName(), permissions);
    return {};
}

} // namespace

AccessCodes::AccessCodes(std::string server) : server_(std::move(server)) {
    if (sodium_init() < 0)
        qFatal("libsodium could not be initialised");
}

// fixed_ makes place() answer `place` without looking at the server or the system file, so a place
// not in force can still be read or written.
AccessCodes AccessCodes::at(CodePlace place, std::string server) {
    AccessCodes codes(std::move(server));
    codes.fixed_ = true;
    codes.place_ = place;
    return codes;
}

QString AccessCodes::levelName(AccessLevel level) {
    return QString::fromLatin1(toolkit::levelRow(level).name);
}

QString AccessCodes::levelCaption(AccessLevel level) {
    return QString::fromUtf8(toolkit::levelRow(level).caption);
}

QString AccessCodes::key(AccessLevel level) {
    return QStringLiteral("codes/") + levelName(level);
}

QString AccessCodes::systemFile() {
    return systemFolder() + QStringLiteral("/Inmobiliaria BREZO/Brezo98.conf");
}

void AccessCodes::setSystemFolderForTests(const QString &folder) {
    systemFolder() = folder.isEmpty() ? QStringLiteral("/etc/xdg") : folder;
}

CodePlace AccessCodes::place() const {
    if (fixed_)
        return place_;
    if (!server_.empty())
        return CodePlace::Server;
    // The system file is read again at every call: with no server and a system file holding only
    // codes/directivo, the answer is System and the user's own codes are no longer consulted.
    return systemHasCodes() ? CodePlace::System : CodePlace::User;
}

QString AccessCodes::placeName() const {
    switch (place()) {
    case CodePlace::Server:
        return QString::fromStdString(engine::DBEngine::instance().openDatabase(server_)->name());
    case CodePlace::System:
        return systemFile();
    case CodePlace::User:
        break;
    }
    return programSettings().fileName();
}

// What a server answers of a level's code: whether it is set, and, asked with a typed code, whether
// that is it (the server checks it: no desk reads the hashes).
std::optional<engine::Value> AccessCodes::askServer(const std::string &sql, AccessLevel level,
                                                    const QByteArray &code) const {
    // The level's name is always ?1; a code is added as ?2 only when it is not null, so
    // clave_puesta gets one value and clave_correcta two, which is why matches() turns a null
    // password into an empty one.
    std::vector<engine::Value> values{levelName(level).toStdString()};
    if (!code.isNull())
        values.emplace_back(code.toStdString());
    return engine::DBEngine::instance().openDatabase(server_)->queryValue(sql, values);
}

QByteArray AccessCodes::storedHash(AccessLevel level) const {
    switch (place()) {
    case CodePlace::Server:
        // Only the schema's owner may read it: a code written before the server checked codes itself.
        try {
            const auto hash = engine::DBEngine::instance().openDatabase(server_)->queryValue(
                "SELECT \"hash\" FROM \"claves\" WHERE \"nivel\" = ?1", {levelName(level).toStdString()});
            // No row, or a value that is not text, gives an empty hash, which isSet() and verify()
            // read as no code.
            const std::string *text = hash ? std::get_if<std::string>(&*hash) : nullptr;
            return text ? QByteArray::fromStdString(*text) : QByteArray();
        } catch (const engine::EngineError &e) {
            // A read-only refusal, meaning this role may not read the table, gives no hash; any
            // other engine error reaches the caller.
            if (e.number() != engine::err::kReadOnly)
                throw;
            return {};
        }
    case CodePlace::System:
        return systemSettings().value(key(level)).toString().toLatin1();
    case CodePlace::User:
        break;
    }
    return programSettings().value(key(level)).toString().toLatin1();
}

// The server hashes the code itself (bcrypt, pgcrypto), so that it can check it for the desks.
QString AccessCodes::storeOnServer(AccessLevel level, const QByteArray &code, Cost cost) {
    // Only the schema's owner may: the desks' role neither reads nor writes the table.
    try {
        const auto db = engine::DBEngine::instance().openDatabase(server_);
        engine::Transaction transaction(*db);
        // One row per level, a later set() replacing its hash; ?3 is bcrypt's cost, 4 for Minimal
        // and 10 otherwise.
        db->run("INSERT INTO \"claves\" (\"nivel\", \"hash\") "
                "VALUES (?1, cifrado.crypt(?2, cifrado.gen_salt('bf', ?3::integer))) ON CONFLICT (\"nivel\") "
                "DO UPDATE SET \"hash\" = EXCLUDED.\"hash\"",
                {levelName(level).toStdString(), code.toStdString(),
                 std::int64_t{cost == Cost::Minimal ? kServerMinimalRounds : kServerRounds}});
        transaction.commit();
    } catch (const engine::EngineError &e) {
        return QStringLiteral("No se pudo guardar la clave en el servidor: %1")
            .arg(QString::fromStdString(e.text()));
    }
    return {};
}

QString AccessCodes::store(AccessLevel level, const QByteArray &hash) {
    switch (place()) {
    case CodePlace::Server:
        break; // storeOnServer
    case CodePlace::System: {
        // Every user reads the system-wide hashes; only root writes them.
        QSettings s = systemSettings();
        s.setValue(key(level), QString::fromLatin1(hash));
        return written(s, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    case CodePlace::User:
        break;
    }
    QSettings s = programSettings();
    s.setValue(key(level), QString::fromLatin1(hash));
    // Only the user reads the hashes.
    return written(s, QFile::ReadOwner | QFile::WriteOwner);
}

bool AccessCodes::anySet() const {
    const auto levels = toolkit::accessLevels();
    return std::any_of(levels.begin(), levels.end(), [this](const auto &row) { return isSet(row.level); });
}

bool AccessCodes::allSet() const {
    const auto levels = toolkit::accessLevels();
    return std::all_of(levels.begin(), levels.end(), [this](const auto &row) { return isSet(row.level); });
}

bool AccessCodes::isSet(AccessLevel level) const {
    if (place() == CodePlace::Server) {
        // Only a non-zero integer counts as set; no answer, or a value of another kind, counts as
        // unset.
        const auto set = askServer("SELECT clave_puesta(?1)", level);
        return set && std::get_if<std::int64_t>(&*set) && std::get<std::int64_t>(*set) != 0;
    }
    return !storedHash(level).isEmpty();
}

QString AccessCodes::set(AccessLevel level, const QByteArray &code, Cost cost,
                         const QByteArray &directorCode) {
    // Whoever may write the place could otherwise make themselves director.
    if (isSet(level)) {
        // The director's current code is needed to replace any code already set, the director's
        // own included: with an administrator's code and no director's, the change waits until a
        // director's code exists.
        if (!isSet(AccessLevel::Director))
            return QStringLiteral("Para cambiar la clave de administrador, ponga antes la de directivo.");
        if (!matches(AccessLevel::Director, directorCode))
            return QStringLiteral("La clave actual de directivo no es correcta: la clave no se ha cambiado.");
    }
    // The loop below matches every other level against the new code, one slow hash for each level
    // that has a code.
    if (code.isEmpty())
        return QStringLiteral("La clave no puede estar vacía.");
    // The login tells the levels apart by their codes alone.
    for (const toolkit::LevelRow &other : toolkit::accessLevels())
        if (other.level != level && matches(other.level, code))
            return QStringLiteral("Las claves de directivo y de administrador deben ser distintas.");

    // A server's code is sent unhashed; store() is reached only for the system and user places.
    if (place() == CodePlace::Server)
        return storeOnServer(level, code, cost);
    const bool minimal = cost == Cost::Minimal;
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, code.constData(), size_t(code.size()),
                          minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return QStringLiteral("No hay memoria suficiente para calcular la clave.");
    return store(level, QByteArray(hash));
}

bool AccessCodes::matches(AccessLevel level, const QByteArray &password) const {
    if (place() == CodePlace::Server) {
        const auto answer =
            askServer("SELECT clave_correcta(?1, ?2)", level, password.isNull() ? QByteArray("") : password);
        // Only an integer answer counts as a server check; otherwise the stored hash is tried,
        // which reads as empty when this role may not read the table, so the password is refused.
        if (answer && std::get_if<std::int64_t>(&*answer)) {
            ++checks_;
            return std::get<std::int64_t>(*answer) != 0;
        }
        // No code, or one of before the server checked codes: only its owner can check that one.
    }
    const QByteArray hash = storedHash(level);
    // Only a hash that is actually verified against counts as a check.
    if (!hash.isEmpty())
        ++checks_;
    return verify(hash, password);
}

} // namespace app
