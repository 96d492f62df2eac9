#pragma once
#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

#include "engine/value.h"
#include "toolkit/access_levels.h"

namespace app {

using toolkit::AccessLevel;

// Where a pair of access codes is kept, and who may write it.
enum class CodePlace {
    Server, // the "claves" table of the server's database: every desk of it; only the schema's owner reads
            // and writes it, and the server checks a typed code for the desks
    System, // this computer's system-wide settings (/etc/xdg): every user; root writes it
    User,   // the user's own settings: for a single-user computer
};

// The two access codes of the login as libsodium crypto_pwhash_str hashes: the binary holds no code, and
// no code or hash is ever shown. A password matches a code when it is exactly that text (case-sensitive,
// nothing trimmed). The hashes are read at each use, so that a code changed meanwhile holds at the next
// login.
class AccessCodes {
public:
    // Hashing cost: Interactive for real codes; Minimal only for tests, which hash many codes.
    enum class Cost { Interactive, Minimal };

    // The codes in force at a desk: the server's when `server` (its connection string) is given; else the
    // system-wide ones when this computer has any, the user's own otherwise.
    explicit AccessCodes(std::string server = {});
    // The codes of one place, whether in force or not.
    static AccessCodes at(CodePlace place, std::string server = {});

    // Where the codes in force come from, and that place as messages name it (a server or a file).
    CodePlace place() const;
    QString placeName() const;

    bool isSet(AccessLevel level) const;
    bool anySet() const;
    bool allSet() const;

    // Stores the code's hash. A level that has a code already changes only with the director's current
    // code, `directorCode`: the administrator's is not enough. Returns an empty string on success, else
    // why it was refused (an empty code; no or a wrong director's code; the other level's code, since
    // the login could not tell the two apart; a settings or server failure).
    QString set(AccessLevel level, const QByteArray &code, Cost cost = Cost::Interactive,
                const QByteArray &directorCode = {});
    bool matches(AccessLevel level, const QByteArray &password) const;
    // How many stored codes have been checked against a password (each check is a deliberately slow hash).
    int checksMade() const { return checks_; }

    // A level as the program names it: "directivo", "administrador" (also the server's table's "nivel");
    // its row of toolkit::accessLevels().
    static QString levelName(AccessLevel level);
    // As the menu shows the user's level: "Directivo", "Administrador".
    static QString levelCaption(AccessLevel level);
    // The settings key of a level ("codes/directivo", "codes/administrador").
    static QString key(AccessLevel level);
    // The system-wide settings file, /etc/xdg's for reading and writing: no environment variable moves it,
    // or a user could look elsewhere than where root set the codes and set a director's code of their own.
    static QString systemFile();
    // Tests only: the folder standing in for /etc/xdg (empty: /etc/xdg again). Not an environment
    // variable, which any user could set.
    static void setSystemFolderForTests(const QString &folder);

private:
    // bcrypt's cost on a server (2^n rounds): some 50 ms of the server's time per check; tests use the least.
    static constexpr int kServerRounds = 10, kServerMinimalRounds = 4;

    QByteArray storedHash(AccessLevel level) const;
    QString store(AccessLevel level, const QByteArray &hash);
    QString storeOnServer(AccessLevel level, const QByteArray &code, Cost cost);
    std::optional<engine::Value> askServer(const std::string &sql, AccessLevel level,
                                           const QByteArray &code = QByteArray()) const;

    bool fixed_ = false; // a place of its own rather than the one in force
    CodePlace place_ = CodePlace::User;
    std::string server_;
    mutable int checks_ = 0;
};

} // namespace app
