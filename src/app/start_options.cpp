/*
 * Decides, from the arguments and the environment alone, whether the program ends before it opens
 * any window. answerBeforeWindows checks for help, then version, then a display, and returns the
 * text and exit status. The help names the database through databaseText: it describes a server
 * with its settings command, or shows the file path the way the engine completes it.
 */
#include "app/start_options.h"

#include <filesystem>

#include "app/program_settings.h"
#include "engine/database.h"

namespace app {

namespace {

// Where the database is, as the engine resolves the location setting.
QString databaseText(const QString &location) {
    // A server location is described through DatabaseSetting and followed by the command that
    // changes it.
    if (engine::isServerLocation(location.toStdString()))
        return DatabaseSetting::describeServer(location) + QStringLiteral(" (brezo98-admin set-database)");
    std::filesystem::path file = location.toStdString();
    // A name without an extension gets ".mdb", so "oficina" becomes "oficina.mdb", while
    // "datos/bd1.mdb" stays as it is.
    if (!file.has_extension())
        file += ".mdb";
    const QString name = QString::fromStdString(file.string());
    // A relative path is shown with a note that it depends on the folder the program starts from.
    return file.is_absolute() ? name : name + QStringLiteral(" en la carpeta desde la que se inicia");
}

QString helpText(const QString &command, const toolkit::AppSettings &settings) {
    return QStringLiteral(
               "Uso: %1 [--help | --version]\n"
               "Programa de oficina de Inmobiliaria BREZO S.L.: alta de clientes y colas de revisión\n"
               "(clientes, contratos y propiedades pendientes). Abre la ventana de acceso; la clave\n"
               "decide el nivel de usuario, Directivo o Administrador.\n"
               "\n"
               "  -h, --help     muestra esta ayuda y termina\n"
               "  --version      muestra la versión y termina\n"
               "\n"
               "Base de datos: %2.\n"
               "Las claves de acceso se fijan con brezo98-admin; la base de datos se crea con brezo-db.\n"
               "Necesita una pantalla gráfica (X11 o Wayland); acepta las opciones de Qt, como -platform.\n")
        .arg(command, databaseText(settings.databaseLocation));
}

// Qt chooses its platform from -platform NAME (one or two dashes), QT_QPA_PLATFORM, or else the
// display the session names.
bool hasDisplay(const QStringList &args, const QProcessEnvironment &env) {
    // Only the option word is looked for; its value is not checked.
    for (const QString &arg : args)
        if (arg == QLatin1String("-platform") || arg == QLatin1String("--platform"))
            return true;
    // Any of these variables that is set and not empty counts as a display.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!env.value(QLatin1String(name)).isEmpty())
            return true;
    return false;
}

} // namespace

QString versionLine(const toolkit::AppSettings &settings) {
    return QStringLiteral("%1 %2.%3.%4")
        .arg(settings.title)
        .arg(settings.major)
        .arg(settings.minor)
        .arg(settings.revision);
}

std::optional<EarlyAnswer> answerBeforeWindows(const QString &command, const toolkit::AppSettings &settings,
                                               const QStringList &args, const QProcessEnvironment &env) {
    // Help comes before --version when both are given. Neither needs a display, so both are
    // checked before the display test.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h")))
        return EarlyAnswer{0, helpText(command, settings), {}};
    if (args.contains(QLatin1String("--version")))
        return EarlyAnswer{0, versionLine(settings) + QLatin1Char('\n'), {}};
    if (!hasDisplay(args, env))
        return EarlyAnswer{
            1,
            {},
            QStringLiteral("%1: no hay pantalla gráfica (DISPLAY y WAYLAND_DISPLAY están vacías); "
                           "inícielo desde una sesión gráfica.\n")
                .arg(command)};
    // nullopt tells the caller to go on and create the application.
    return std::nullopt;
}

} // namespace app
