#include "data/check_database.h"

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>

#include "engine/engine_error.h"
#include "engine/schema_version.h"
#include "engine/sqlite_util.h"
#include "schema_sql.h"

namespace data {

namespace {

using engine::SqliteFile;

std::string textOf(const engine::Value &value) {
    if (const auto *text = std::get_if<std::string>(&value))
        return *text;
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    return {};
}

// type + name -> SQL text, of everything but SQLite's own objects.
std::map<std::string, std::string> schemaObjects(sqlite3 *db, const std::string &file) {
    std::map<std::string, std::string> objects;
    engine::Statement statement(
        db, "SELECT type, name, sql FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%'", file);
    while (statement.step())
        objects[textOf(statement.column(0)) + " " + textOf(statement.column(1))] =
            textOf(statement.column(2));
    return objects;
}

void problem(CheckReport &report, const std::string &line) {
    report.ok = false;
    report.lines.push_back("ERROR: " + line);
}

// The maintained length of each queue against a count of the view itself.
void checkQueueCounts(sqlite3 *db, const std::string &file, CheckReport &report) {
    engine::Statement counts(db, "SELECT vista, filas FROM recuentos ORDER BY vista", file);
    int wrong = 0;
    while (counts.step()) {
        const std::string view = textOf(counts.column(0));
        const engine::Value filas = counts.column(1);
        const auto *number = std::get_if<std::int64_t>(&filas);
        const std::int64_t kept = number ? *number : -1;
        const std::int64_t counted =
            engine::queryNumber(db, "SELECT count(*) FROM " + engine::quoteIdentifier(view), file);
        if (kept != counted)
            problem(report, "recuentos dice " + std::to_string(kept) + " filas de " + view + " y tiene " +
                                std::to_string(counted)),
                ++wrong;
    }
    if (wrong == 0)
        report.lines.push_back("Recuentos de las colas: correctos");
}

} // namespace

CheckReport checkDatabase(const std::string &path) {
    CheckReport report;
    if (!std::filesystem::is_regular_file(path)) {
        problem(report, "no existe el archivo '" + path + "'");
        return report;
    }
    try {
        const SqliteFile db = engine::openConnection(path);
        report.lines.push_back("Archivo: " + path);

        const std::int64_t applicationId = engine::queryNumber(db.get(), "PRAGMA application_id", path);
        const std::int64_t version = engine::queryNumber(db.get(), "PRAGMA user_version", path);
        if (applicationId != engine::kApplicationId) {
            problem(report, "no es una base de datos de la agencia (application_id " +
                                std::to_string(applicationId) + ")");
            return report;
        }
        if (version != engine::kSchemaVersion)
            problem(report, "versión del esquema " + std::to_string(version) + ", se espera " +
                                std::to_string(engine::kSchemaVersion));
        else
            report.lines.push_back("Versión del esquema: " + std::to_string(version));

        engine::Statement journal(db.get(), "PRAGMA journal_mode", path);
        journal.step();
        const std::string mode = textOf(journal.column(0));
        if (mode == "wal")
            report.lines.push_back("Diario: wal");
        else
            problem(report, "el diario es '" + mode + "' y debe ser 'wal'");

        engine::Statement integrity(db.get(), "PRAGMA integrity_check", path);
        while (integrity.step()) {
            const std::string line = textOf(integrity.column(0));
            if (line == "ok")
                report.lines.push_back("Integridad: correcta");
            else
                problem(report, "integridad: " + line);
        }

        const std::int64_t orphans =
            engine::queryNumber(db.get(), "SELECT count(*) FROM pragma_foreign_key_check", path);
        if (orphans != 0)
            problem(report,
                    std::to_string(orphans) + " filas con un NumeroCliente que no existe en clientes");
        else
            report.lines.push_back("Enlaces con clientes: correctos");

        sqlite3 *rawExpected = nullptr;
        sqlite3_open_v2(":memory:", &rawExpected, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr);
        SqliteFile expectedDb(rawExpected);
        engine::execute(expectedDb.get(), kSchemaSql, ":memory:");
        const auto expected = schemaObjects(expectedDb.get(), ":memory:");
        const auto found = schemaObjects(db.get(), path);
        int differences = 0;
        for (const auto &[name, sql] : expected) {
            const auto there = found.find(name);
            if (there == found.end())
                problem(report, "falta " + name), ++differences;
            else if (there->second != sql)
                problem(report, name + " no es como la define el esquema"), ++differences;
        }
        for (const auto &[name, sql] : found)
            if (!expected.count(name))
                problem(report, "sobra " + name), ++differences;
        if (differences == 0)
            report.lines.push_back("Esquema: " + std::to_string(expected.size()) +
                                   " objetos como se esperan");

        for (const char *object : {"clientes", "propiedades", "contratos", "ClientesPendientes",
                                   "ContratosPendientes", "PropiedadesPendientesServicio",
                                   "PropiedadesPendientesTasacion", "ConsultaContratosModificados"}) {
            if (!found.count(std::string("table ") + object) && !found.count(std::string("view ") + object))
                continue;
            report.lines.push_back(std::string(object) + ": " +
                                   std::to_string(engine::queryNumber(
                                       db.get(), std::string("SELECT count(*) FROM ") + object, path)) +
                                   " filas");
        }
        if (found.count("table recuentos"))
            checkQueueCounts(db.get(), path, report);
    } catch (const engine::EngineError &e) {
        problem(report, e.text());
    }
    return report;
}

} // namespace data
