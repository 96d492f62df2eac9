// brezo98-admin: sets the login's access codes and the database in the programs' settings.
//   brezo98-admin set-code [--system] directivo|administrador [CONEXION]
//                                                    reads the code from standard input: the user's, this
//                                                    computer's for every user (--system), or a server's
//   brezo98-admin has-codes                          exit 0 when both codes in force are set, 1 otherwise
//   brezo98-admin show                               where the codes in force come from, and the database
//   brezo98-admin set-database CONEXION | --file     a PostgreSQL server (checked first) or the file
// A code never comes from the command line (it would show in the process list and shell history),
// and it is never echoed, logged or printed; nor is a hash.
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/access_codes.h"
#include "app/program_settings.h"
#include "engine/database.h"
#include "engine/engine_error.h"

namespace {

// The engine's refusal (a server not reached, a role without the right), as every command reports it.
int failed(const engine::EngineError &e) {
    std::fprintf(stderr, "brezo98-admin: error %d: %s\n", e.number(), e.text().c_str());
    return 1;
}

// The help: on standard output when asked for, on standard error after a wrong command.
int usage(bool asked = false) {
    std::fputs(
        "Uso: brezo98-admin set-code [--system] directivo|administrador [CONEXION]\n"
        "                          la clave se lee de la entrada estándar; si el nivel ya tiene clave,\n"
        "                          antes la clave actual de directivo. --system: para todos los usuarios\n"
        "                          de este ordenador (como root); CONEXION: en el servidor, con la\n"
        "                          conexión del propietario del esquema, para todos sus puestos\n"
        "     brezo98-admin has-codes\n"
        "     brezo98-admin show    dice de dónde vienen las claves en uso y qué base de datos se usa\n"
        "     brezo98-admin set-database CONEXION   usa el servidor PostgreSQL de la cadena de conexión\n"
        "                                           de libpq (p. ej. 'service=brezo'), tras comprobarlo\n"
        "     brezo98-admin set-database --file     vuelve al archivo de la base de datos\n"
        "     brezo98-admin --help\n",
        asked ? stdout : stderr);
    return asked ? 0 : 2;
}

// One line of standard input without its line end; no echo when it is a terminal.
std::string readCode(const char *prompt) {
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fputs(prompt, stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string code;
    std::getline(std::cin, code);
    if (!code.empty() && code.back() == '\r')
        code.pop_back();
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    return code;
}

// Stores the server after opening it as the programs would (login, schema identity and version), so
// that a wrong string is refused here and not at every desk's next start.
int setDatabase(const QString &target) {
    QString connection;
    if (target != QLatin1String("--file")) {
        // Not quoted: what was typed may hold a secret.
        if (!engine::isServerLocation(target.toStdString())) {
            std::fputs("brezo98-admin: eso no es una cadena de conexión de PostgreSQL "
                       "(p. ej. 'service=brezo' o 'host=servidor dbname=brezo').\n",
                       stderr);
            return 2;
        }
        try {
            // Said before connecting, so that it is said also when the connection fails.
            if (engine::reachOf(target.toStdString()).unverified)
                std::fputs("Aviso: con ese sslmode los datos viajan sin comprobar que el servidor es el de "
                           "la agencia; use sslmode=verify-full.\n",
                           stderr);
            engine::Database::open(target.toStdString());
        } catch (const engine::EngineError &e) {
            return failed(e);
        }
        connection = target;
    }
    const QString error = app::DatabaseSetting::store(connection);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "brezo98-admin: %s\n", qPrintable(error));
        return 1;
    }
    if (connection.isEmpty())
        std::fputs("Los programas usan de nuevo el archivo de la base de datos.\n", stderr);
    else
        std::fprintf(stderr, "Los programas usan el servidor '%s'.\n", qPrintable(connection));
    return 0;
}

// The codes a plain set-code would write are not those in force: say where they are changed instead.
QString userCodesNotInForce() {
    if (!app::DatabaseSetting::server().isEmpty())
        return QStringLiteral("este puesto usa un servidor y las claves en uso son las del servidor. "
                              "Cámbielas con brezo98-admin set-code NIVEL CONEXION, con la conexión del "
                              "propietario del esquema.");
    if (app::AccessCodes().place() == app::CodePlace::System)
        return QStringLiteral("este ordenador tiene claves para todos sus usuarios (%1), y las propias del "
                              "usuario no se usan. Cámbielas con brezo98-admin set-code --system NIVEL.")
            .arg(app::AccessCodes::systemFile());
    return {};
}

int setCode(QStringList args) {
    const bool system = args.removeAll(QStringLiteral("--system")) == 1;
    if (args.isEmpty() || args.size() > 2 || (system && args.size() == 2))
        return usage();
    const std::optional<app::AccessLevel> named = toolkit::levelNamed(args[0]);
    if (!named)
        return usage();
    const app::AccessLevel level = *named;
    const bool server = args.size() == 2;
    if (server && !engine::isServerLocation(args[1].toStdString()))
        return usage(); // a code typed on the command line, say: it is not echoed back
    if (!system && !server) {
        if (const QString why = userCodesNotInForce(); !why.isEmpty()) {
            std::fprintf(stderr, "brezo98-admin: %s\n", qPrintable(why));
            return 1;
        }
    }
    app::AccessCodes codes = app::AccessCodes::at(server   ? app::CodePlace::Server
                                                  : system ? app::CodePlace::System
                                                           : app::CodePlace::User,
                                                  server ? args[1].toStdString() : std::string());
    // Whoever gets a hash, or may try codes at the login, guesses a short one in minutes; the design's
    // short codes still work.
    constexpr int kShortCode = 8;
    bool shortCode = false;
    try {
        // Changing a code takes the director's current one first, from standard input too.
        const bool changing = codes.isSet(level);
        const std::string director = changing ? readCode("Clave actual de directivo: ") : std::string();
        const std::string code = readCode(changing ? "Clave nueva: " : "Clave: ");
        shortCode = QString::fromStdString(code).size() < kShortCode;
        const QString error =
            codes.set(level, QByteArray::fromStdString(code), app::AccessCodes::Cost::Interactive,
                      QByteArray::fromStdString(director));
        if (!error.isEmpty()) {
            std::fprintf(stderr, "brezo98-admin: %s\n", qPrintable(error));
            return 1;
        }
    } catch (const engine::EngineError &e) {
        return failed(e);
    }
    std::fprintf(stderr, "Clave de %s guardada%s.\n", qPrintable(app::AccessCodes::levelName(level)),
                 server   ? " en el servidor, para todos sus puestos"
                 : system ? " para todos los usuarios de este ordenador"
                          : "");
    if (shortCode)
        std::fprintf(stderr,
                     "Aviso: una clave de menos de %d caracteres se adivina en minutos; "
                     "use una más larga.\n",
                     kShortCode);
    return 0;
}

// Where the codes in force come from and which database is used; never a hash.
int show() {
    const QString server = app::DatabaseSetting::server();
    std::printf("Base de datos: %s.\n", server.isEmpty()
                                            ? "el archivo de los programas"
                                            : qPrintable(app::DatabaseSetting::describeServer(server)));
    const app::AccessCodes codes(server.toStdString());
    try {
        switch (codes.place()) {
        case app::CodePlace::Server:
            std::printf("Claves de acceso: las del servidor %s, las mismas en todos sus puestos.\n",
                        qPrintable(codes.placeName()));
            break;
        case app::CodePlace::System:
            std::printf(
                "Claves de acceso: las del sistema (%s), para todos los usuarios de este ordenador.\n",
                qPrintable(codes.placeName()));
            break;
        case app::CodePlace::User:
            std::printf("Claves de acceso: las del usuario (%s).\n", qPrintable(codes.placeName()));
            break;
        }
        for (const toolkit::LevelRow &row : toolkit::accessLevels())
            std::printf("  %s: %s\n", row.name, codes.isSet(row.level) ? "puesta" : "sin poner");
    } catch (const engine::EngineError &e) {
        return failed(e);
    }
    if (codes.place() != app::CodePlace::User && app::AccessCodes::at(app::CodePlace::User).anySet())
        std::printf("Las claves propias de este usuario (%s) no se usan.\n",
                    qPrintable(app::programSettings().fileName()));
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication qapp(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);

    if (args == QStringList{QStringLiteral("has-codes")}) {
        try {
            return app::AccessCodes(app::DatabaseSetting::server().toStdString()).allSet() ? 0 : 1;
        } catch (const engine::EngineError &e) {
            return failed(e);
        }
    }
    if (args == QStringList{QStringLiteral("--help")} || args == QStringList{QStringLiteral("-h")})
        return usage(true);
    if (args == QStringList{QStringLiteral("show")} || args == QStringList{QStringLiteral("status")})
        return show();
    if (args.size() == 2 && args[0] == QLatin1String("set-database"))
        return setDatabase(args[1]);
    if (!args.isEmpty() && args[0] == QLatin1String("set-code"))
        return setCode(args.mid(1));
    return usage();
}
