#pragma once
#include <QByteArray>
#include <QString>

namespace app {

enum class AccessLevel { Director, Administrator };

// The two access codes of the login, kept in the program's settings (QSettings, per-user location)
// as libsodium crypto_pwhash_str hashes: the binary holds no code, and no code or hash is ever shown.
// A password matches a code when it is exactly that text (case-sensitive, nothing trimmed).
class AccessCodes {
public:
    // Hashing cost: Interactive for real codes; Minimal only for tests, which hash many codes.
    enum class Cost { Interactive, Minimal };

    AccessCodes();

    bool isSet(AccessLevel level) const;
    bool anySet() const { return isSet(AccessLevel::Director) || isSet(AccessLevel::Administrator); }
    bool allSet() const { return isSet(AccessLevel::Director) && isSet(AccessLevel::Administrator); }

    // Stores the code's hash. Returns an empty string on success, else why it was refused (an empty
    // code; the other level's code, since the login could not tell the two apart; a settings failure).
    QString set(AccessLevel level, const QByteArray &code, Cost cost = Cost::Interactive);
    bool matches(AccessLevel level, const QByteArray &password) const;
    // How many stored codes have been checked against a password (each check is a deliberately slow hash).
    int checksMade() const { return checks_; }

    // The settings key of a level ("codes/directivo", "codes/administrador").
    static QString key(AccessLevel level);

private:
    mutable int checks_ = 0;
};

} // namespace app
