// brezo-db: creates, checks, backs up and upgrades the agency's database file, and fills it with demo or bulk
// data; the same on a server (a libpq connection string instead of a file), and moves a file's data to one.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "data/backup_database.h"
#include "data/bulk_data.h"
#include "data/check_database.h"
#include "data/create_database.h"
#include "data/demo_data.h"
#include "data/export_database.h"
#include "data/migrate_database.h"
#include "data/queue_export.h"
#include "data/restore_database.h"
#include "data/server_database.h"
#include "data/upgrade_database.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "import/client_import.h"
#include "import/import_report.h"
#include "sheets/read_sheet.h"
#include "terminal_progress.h"

namespace {

// The help: on standard output when asked for, on standard error after a wrong command.
int usage(bool asked = false) {
    // The text lists every command and argument count that main accepts; when a branch in main
    // changes its command, its argc test or which kinds of location it takes, this text must be
    // changed with it.
    std::fputs(
        "Uso:\n"
        "  brezo-db create ARCHIVO              crea una base de datos vacía (no sobrescribe)\n"
        "  brezo-db demo ARCHIVO                añade datos de ejemplo en todas las colas\n"
        "  brezo-db bulk ARCHIVO --clients N    añade N clientes con propiedades y contratos\n"
        "  brezo-db check ARCHIVO               comprueba integridad y esquema\n"
        "  brezo-db backup ARCHIVO COPIA        copia de seguridad, también mientras se trabaja con el\n"
        "                                       programa; comprueba la copia y no sobrescribe COPIA\n"
        "  brezo-db upgrade ARCHIVO             actualiza el esquema de una versión anterior a la de este\n"
        "                                       programa; antes copia el archivo en ARCHIVO.vN.bak y\n"
        "                                       después lo comprueba\n"
        "  brezo-db migrate ARCHIVO CONEXION    lleva los datos del archivo a una base de datos vacía\n"
        "                                       del servidor y comprueba que quedan iguales\n"
        "  brezo-db export CONEXION ARCHIVO     copia los datos del servidor, en un solo instante, a un\n"
        "                                       archivo nuevo que migrate vuelve a cargar; comprueba que\n"
        "                                       quedan iguales y no sobrescribe ARCHIVO\n"
        "  brezo-db restore COPIA ARCHIVO       pone la copia en lugar de ARCHIVO: comprueba antes la\n"
        "                                       copia, no lo hace mientras un programa tenga ARCHIVO\n"
        "                                       abierto, guarda el archivo sustituido a su lado (con la\n"
        "                                       fecha y la hora en el nombre) y comprueba el resultado\n"
        "  brezo-db export-queue ARCHIVO COLA HOJA\n"
        "                                       guarda la cola (su vista, p. ej. ClientesPendientes) en\n"
        "                                       la hoja de cálculo HOJA, .xlsx o .csv según su final, en\n"
        "                                       el orden de su pantalla; HOJA aparece solo entera\n"
        "  brezo-db import ARCHIVO HOJA         importa clientes con su propiedad desde HOJA (.csv o\n"
        "                                       .xlsx; la cabecera nombra los campos como la ventana de\n"
        "                                       Atención a Clientes); cada fila, como esa ventana, o se\n"
        "                                       rechaza con su motivo; deja un informe junto a HOJA\n"
        "  brezo-db --help                      muestra esta ayuda\n"
        "demo y bulk crean el archivo si no existe.\n"
        "En lugar de ARCHIVO, create, demo, bulk, check, upgrade, export-queue e import aceptan la CONEXION\n"
        "a una base de datos de un servidor PostgreSQL (\"service=brezo\", \"host=... dbname=...\" o\n"
        "\"postgresql://...\"; sin contraseña: ~/.pgpass). create la pide vacía; demo y bulk crean en\n"
        "ella el esquema si está vacía; upgrade la hace el dueño del esquema, con los programas cerrados.\n"
        "En una terminal, bulk, import, migrate, export, export-queue, restore, backup y upgrade muestran\n"
        "en una línea cuánto llevan hecho.\n",
        asked ? stdout : stderr);
    // Status 2 marks a wrong command line; main and the commands return 1 when the work itself
    // fails or a check finds problems, and 0 on success.
    return asked ? 0 : 2;
}

// demo and bulk add to an existing file, or start a new one.
std::shared_ptr<engine::Database> openOrCreateFile(const std::string &file) {
    // Only a path that does not exist is created first; any existing path, whatever it holds, goes
    // straight to engine::Database::open.
    if (!std::filesystem::exists(file))
        data::createDatabase(file);
    return engine::Database::open(file);
}

// What the commands do on one kind of database, chosen once from the location a command names: another
// backend is another row. A command that a kind has not is nullptr there (the usage then).
struct Target {
    // create, check and upgrade take the schema's steps: the shipped ones (data::shippedSteps()).
    void (*create)(const std::string &location, data::SchemaSteps steps);
    const char *created; // what create says before the location
    std::shared_ptr<engine::Database> (*openOrCreate)(const std::string &location); // demo and bulk
    data::CheckReport (*check)(const std::string &location, data::SchemaSteps steps);
    data::UpgradeReport (*upgrade)(const std::string &location, const data::ProgressFn &progress,
                                   data::SchemaSteps steps);
    data::BackupReport (*backup)(const std::string &location, const std::string &copy,
                                 const data::ProgressFn &progress) = nullptr;
    // Moves the data of a file into a database of this kind.
    data::CheckReport (*migrateFromFile)(const std::string &file, const std::string &location,
                                         const data::ProgressFn &progress) = nullptr;
    // Copies a database of this kind into a new file of the same schema.
    data::CheckReport (*exportToFile)(const std::string &location, const std::string &file,
                                      const data::ProgressFn &progress) = nullptr;
    // Puts a copy (a file) in the place of a database of this kind.
    data::RestoreReport (*restore)(const std::string &copy, const std::string &location,
                                   const data::ProgressFn &progress) = nullptr;
};

// The file row leaves migrateFromFile and exportToFile at nullptr: main takes those from the
// server row, which is one end of every move, for migrate from file to server and for export from
// server to file.
constexpr Target kFile{.create = data::createDatabase,
                       .created = "Creada la base de datos",
                       .openOrCreate = openOrCreateFile,
                       .check = data::checkDatabase,
                       .upgrade = data::upgradeDatabase,
                       .backup = data::backupDatabase,
                       .restore = data::restoreDatabase};
// The server row leaves backup and restore at nullptr, so backup on a connection falls through to
// usage and restore onto a connection prints kServerRestore instead.
constexpr Target kServer{.create = data::createServerDatabase,
                         .created = "Creadas las tablas de la agencia en la base de datos",
                         .openOrCreate = data::openOrCreateServerDatabase,
                         .check = data::checkServerDatabase,
                         .upgrade = data::upgradeServerDatabase,
                         .migrateFromFile = data::migrateToServer,
                         .exportToFile = data::exportServerToFile};

// The result is always a reference to one of the two constexpr rows, so main can tell the kind by
// address, as in &target == &kFile.
const Target &targetOf(const std::string &location) {
    switch (engine::backendOf(location)) {
    case engine::Backend::postgresServer:
        return kServer;
    case engine::Backend::sqliteFile:
        break;
    }
    // Reached for sqliteFile and for any Backend value the switch does not list, so anything not
    // recognised as a server is treated as a file.
    return kFile;
}

// The return value becomes the process exit status for check, upgrade, migrate, export and
// restore: 0 when the report is ok, 1 otherwise, after every line the report gathered.
int printReport(const data::CheckReport &report) {
    for (const std::string &line : report.lines)
        std::printf("%s\n", line.c_str());
    std::printf("%s\n", report.ok ? "Resultado: correcta" : "Resultado: con problemas");
    return report.ok ? 0 : 1;
}

// Ctrl+C during an import: it stops between two clients, and says what went in.
std::atomic<bool> importCancelled{false};

// Rows listed on the terminal; the report file has them all.
constexpr std::int64_t kRowsListed = 20;

// Reads the whole sheet, maps its header columns to fields, prints the mapping, then opens the
// database and imports; the status is 1 when any row was refused, the import stopped, was
// cancelled, or the report could not be written.
int importSheet(const std::string &location, const std::string &sheetFile, const data::ProgressFn &progress,
                tools::TerminalProgress &line) {
    const sheets::Sheet sheet = sheets::readSheet(sheetFile);
    const importer::ColumnMapping mapping = importer::guessMapping(sheet.header);
    // mapped gathers "«header» → field" pairs and left the headers matched to no field, each
    // comma-separated for the two lines printed below.
    std::string mapped, left;
    // The loop runs over mapping.size() but reads sheet.header at the same index, so it relies on
    // guessMapping giving no more entries than the header has columns.
    for (size_t column = 0; column < mapping.size(); ++column) {
        const std::string name = "«" + sheet.header[column] + "»";
        if (mapping[column])
            mapped += (mapped.empty() ? "" : ", ") + name + " → " + importer::fieldTitle(*mapping[column]);
        else
            left += (left.empty() ? "" : ", ") + name;
    }
    // A sheet with no usable column stops here, before the database is opened, so nothing is
    // written.
    if (mapped.empty()) {
        std::fprintf(stderr,
                     "brezo-db: ninguna columna de '%s' se llama como un campo de la ventana de Atención a "
                     "Clientes (Tipo, Nombre, Primer Apellido, N.I.F., ...): no hay nada que importar.\n",
                     sheetFile.c_str());
        return 1;
    }
    std::printf("Leído '%s': %s, %zu filas.\nColumnas: %s.\n", sheetFile.c_str(), sheet.format.c_str(),
                sheet.rows.size(), mapped.c_str());
    if (!left.empty())
        std::printf("Sin importar: %s.\n", left.c_str());
    // Flushed so the mapping lines reach the terminal before the progress line starts rewriting
    // itself on standard error.
    std::fflush(stdout);
    // Opened only after the sheet has been read and mapped, so a sheet that fails to read (a
    // sheets::ReadError, caught in main) leaves the database untouched.
    std::shared_ptr<engine::Database> db = engine::Database::open(location);
    // The lambda captures nothing, so it converts to the plain function pointer std::signal needs;
    // it only sets the atomic flag that importRows receives by pointer.
    std::signal(SIGINT, [](int) { importCancelled = true; });
    const importer::ImportOutcome outcome =
        importer::importRows(*db, sheet, mapping, progress, &importCancelled);
    // Ends the progress line first so the first "Fila" message starts on a line of its own.
    line.finish();
    std::int64_t listed = 0, unlisted = 0;
    // Indexes outcome.rows with the sheet row's index, so it relies on one result per sheet row,
    // in the same order.
    for (size_t i = 0; i < sheet.rows.size(); ++i) {
        const importer::RowResult &row = outcome.rows[i];
        if (row.outcome == importer::RowOutcome::Stored || row.outcome == importer::RowOutcome::Ready)
            continue;
        // listed counts every problem row; the post-increment prints the first kRowsListed and
        // sends each later one to unlisted, so 25 problem rows print 20 lines and then "... y 5
        // filas más".
        if (listed++ < kRowsListed)
            std::printf("Fila %lld: %s\n", static_cast<long long>(sheet.rows[i].line),
                        importer::outcomeText(row).c_str());
        else
            ++unlisted;
    }
    if (unlisted)
        std::printf("... y %lld filas más (véase el informe).\n", static_cast<long long>(unlisted));
    for (const std::string &text : importer::summaryLines(outcome))
        std::printf("%s\n", text.c_str());
    const std::string report = importer::reportPathFor(sheetFile);
    // A report that cannot be written is reported on its own, after the summary has already been
    // printed, and makes the status 1.
    try {
        importer::writeReport(report, sheet, outcome);
        std::printf("Informe de cada fila en '%s'.\n", report.c_str());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "brezo-db: no se ha podido escribir el informe '%s': %s\n", report.c_str(),
                     e.what());
        return 1;
    }
    return outcome.refused > 0 || !outcome.stopped.empty() || outcome.cancelled ? 1 : 0;
}

} // namespace

// What restore says about a server: its data are put back by the server's own tools.
constexpr const char *kServerRestore =
    "brezo-db: restore repone una copia en un archivo. Una base de datos del servidor se repone con\n"
    "pg_restore, desde una copia de pg_dump, o con brezo-db migrate COPIA CONEXION en una base de\n"
    "datos vacía, desde un archivo de brezo-db export.\n";

int main(int argc, char **argv) {
    // Runs before the arguments are looked at, so it affects every command, the help included.
    data::tuneProcessForBulkLoad();
    // The help is given only as the sole argument; with more arguments "--help" matches no command
    // and ends in usage() on standard error with status 2.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
        return usage(true);
    // Every command takes at least a command name and a location.
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    // argv[2] may be a file or a connection string; its row is chosen once here, and migrate,
    // export and restore also classify argv[3].
    const std::string file = argv[2];
    const Target &target = targetOf(file);
    // The long commands' progress, on standard error and only on a terminal.
    tools::TerminalProgress line(stderr, tools::isTerminal(STDERR_FILENO));
    // The function holds a pointer to line, so it must not be called after line is destroyed at
    // the end of main.
    const data::ProgressFn progress = line.function();
    // Each branch tests the command and the exact argc; a known command with the wrong count
    // matches nothing and reaches usage() at the end.
    try {
        if (command == "create" && argc == 3) {
            target.create(file, data::shippedSteps());
            std::printf("%s '%s'.\n", target.created, file.c_str());
            return 0;
        }
        if (command == "demo" && argc == 3) {
            data::fillDemo(*target.openOrCreate(file));
            std::printf("Añadidos los datos de ejemplo a '%s'.\n", file.c_str());
            return 0;
        }
        if (command == "bulk" && argc == 5 && std::string(argv[3]) == "--clients") {
            char *end = nullptr;
            // end must reach the terminating '\0', so "12x" is refused; an empty argument leaves
            // end on its '\0' but gives 0, which the clients < 1 test refuses.
            const long long clients = std::strtoll(argv[4], &end, 10);
            if (!end || *end != '\0' || clients < 1)
                return usage();
            // The clock starts before openOrCreate, so the seconds printed include creating or
            // opening the database.
            const auto started = std::chrono::steady_clock::now();
            data::fillBulk(*target.openOrCreate(file), clients, progress);
            // The progress line is ended before the summary so the summary starts on a fresh line
            // of the terminal.
            line.finish();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
            std::printf("Añadidos %lld clientes a '%s' en %.1f s.\n", clients, file.c_str(), took.count());
            return 0;
        }
        // import works on any location: importSheet opens it with engine::Database::open, not
        // through the Target.
        if (command == "import" && argc == 4)
            return importSheet(file, argv[3], progress, line);
        if (command == "check" && argc == 3) {
            return printReport(target.check(file, data::shippedSteps()));
        }
        if (command == "upgrade" && argc == 3) {
            const data::UpgradeReport report = target.upgrade(file, progress, data::shippedSteps());
            line.finish();
            if (!report.backup.empty())
                std::printf("Copia de seguridad de la versión %d en '%s'.\n", report.from,
                            report.backup.c_str());
            // from and to are schema version numbers; equal means the schema already had the
            // version of this program.
            if (report.from == report.to)
                std::printf(
                    "La base de datos '%s' ya tiene la versión %d del esquema; nada que actualizar.\n",
                    file.c_str(), report.to);
            else
                std::printf("Actualizada la base de datos '%s' de la versión %d a la %d del esquema.\n",
                            file.c_str(), report.from, report.to);
            // The check made after the upgrade is printed in both cases, and its verdict alone
            // decides the exit status.
            return printReport(report.check);
        }
        // The source row must be the file row and the destination row must have migrateFromFile,
        // which only the server row has; file to file falls through to usage.
        if (command == "migrate" && argc == 4 && &target == &kFile && targetOf(argv[3]).migrateFromFile) {
            const auto started = std::chrono::steady_clock::now();
            const data::CheckReport report = targetOf(argv[3]).migrateFromFile(file, argv[3], progress);
            line.finish();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
            std::printf("Migrados los datos de '%s' al servidor en %.1f s.\n", file.c_str(), took.count());
            return printReport(report);
        }
        // The reverse of migrate: the source row must have exportToFile, which only the server row
        // has, and argv[3] must classify as a file.
        if (command == "export" && argc == 4 && target.exportToFile && &targetOf(argv[3]) == &kFile) {
            const auto started = std::chrono::steady_clock::now();
            const data::CheckReport report = target.exportToFile(file, argv[3], progress);
            line.finish();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
            std::printf("Exportados los datos del servidor a '%s' en %.1f s.\n", argv[3], took.count());
            return printReport(report);
        }
        if (command == "export-queue" && argc == 5) {
            // The queue name is resolved before the clock starts and before anything is written;
            // queue.view is the name printed.
            const data::Queue &queue = data::queueNamed(argv[3]);
            const auto started = std::chrono::steady_clock::now();
            const data::ExportReport report = data::exportQueue(file, queue, argv[4], progress);
            line.finish();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
            std::printf("Guardadas %lld filas de la cola %s en '%s' en %.1f s.\n",
                        static_cast<long long>(report.rows), queue.view, argv[4], took.count());
            // Always 0 here: failures come as exceptions, caught below.
            return 0;
        }
        // Only the file row has backup, so a connection skips this branch and gets usage().
        if (command == "backup" && argc == 4 && target.backup) {
            const data::BackupReport report = target.backup(file, argv[3], progress);
            line.finish();
            std::printf("Copiada la base de datos '%s' en '%s' (%lld clientes); copia comprobada.\n",
                        file.c_str(), argv[3], static_cast<long long>(report.clients));
            return 0;
        }
        // argv[2] is the copy and must be a file; argv[3] is the place restored to, and its row
        // supplies restore, called as restore(copy, location).
        if (command == "restore" && argc == 4 && &target == &kFile) {
            // A server destination gets kServerRestore and status 1 rather than usage().
            if (!targetOf(argv[3]).restore) {
                std::fputs(kServerRestore, stderr);
                return 1;
            }
            const data::RestoreReport report = targetOf(argv[3]).restore(file, argv[3], progress);
            line.finish();
            std::printf("Repuesta la copia '%s' en '%s'.\n", file.c_str(), argv[3]);
            if (!report.kept.empty())
                std::printf("El archivo sustituido se guarda en '%s'.\n", report.kept.c_str());
            return printReport(report.check);
        }
    } catch (const engine::EngineError &e) {
        // Each handler ends the progress line first so the message does not land on top of a
        // half-written line; only these two exception types become a message with status 1.
        line.finish();
        std::fprintf(stderr, "brezo-db: error %d: %s\n", e.number(), e.text().c_str());
        return 1;
    } catch (const sheets::ReadError &e) {
        line.finish();
        std::fprintf(stderr, "brezo-db: %s\n", e.what());
        return 1;
    }
    // Reached by an unknown command, a wrong argument count, or a command the location's kind
    // lacks.
    return usage();
}
