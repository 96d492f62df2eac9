// brezo98-admin: sets the login's access codes and the database in the programs' settings.
//   brezo98-admin set-code directivo|administrador   reads the code from standard input
//   brezo98-admin has-codes                          exit 0 when both codes are set, 1 otherwise
//   brezo98-admin set-database CONEXION | --file     a PostgreSQL server (checked first) or the file
// A code never comes from the command line (it would show in the process list and shell history),
// and it is never echoed, logged or printed.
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

// The help: on standard output when asked for, on standard error after a wrong command.
int usage(bool asked = false) {
    std::fputs(
        "Uso: brezo98-admin set-code directivo|administrador   (la clave se lee de la entrada estándar)\n"
        "     brezo98-admin has-codes\n"
        "     brezo98-admin set-database CONEXION   usa el servidor PostgreSQL de la cadena de conexión\n"
        "                                           de libpq (p. ej. 'service=brezo'), tras comprobarlo\n"
        "     brezo98-admin set-database --file     vuelve al archivo de la base de datos\n"
        "     brezo98-admin --help\n",
        asked ? stdout : stderr);
    return asked ? 0 : 2;
}

// One line of standard input without its line end; no echo when it is a terminal.
std::string readCode() {
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fputs("Clave: ", stderr);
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
        if (!engine::isServerLocation(target.toStdString())) {
            std::fprintf(stderr,
                         "brezo98-admin: '%s' no es una cadena de conexión de PostgreSQL "
                         "(p. ej. 'service=brezo' o 'host=servidor dbname=brezo').\n",
                         qPrintable(target));
            return 2;
        }
        try {
            engine::Database::open(target.toStdString());
        } catch (const engine::EngineError &e) {
            std::fprintf(stderr, "brezo98-admin: error %d: %s\n", e.number(), e.text().c_str());
            return 1;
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

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication qapp(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    app::AccessCodes codes;

    if (args == QStringList{QStringLiteral("has-codes")})
        return codes.allSet() ? 0 : 1;
    if (args == QStringList{QStringLiteral("--help")} || args == QStringList{QStringLiteral("-h")})
        return usage(true);

    if (args.size() == 2 && args[0] == QLatin1String("set-database"))
        return setDatabase(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("set-code")) {
        app::AccessLevel level;
        if (args[1] == QLatin1String("directivo"))
            level = app::AccessLevel::Director;
        else if (args[1] == QLatin1String("administrador"))
            level = app::AccessLevel::Administrator;
        else
            return usage();
        const std::string code = readCode();
        const QString error = codes.set(level, QByteArray::fromStdString(code));
        if (!error.isEmpty()) {
            std::fprintf(stderr, "brezo98-admin: %s\n", qPrintable(error));
            return 1;
        }
        std::fprintf(stderr, "Clave de %s guardada.\n", qPrintable(args[1]));
        return 0;
    }
    return usage();
}
