/*
 * Checks an agency database, either an SQLite file or a PostgreSQL schema, and collects Spanish
 * findings in a CheckReport; addProblem marks each problem line and clears ok. Both entry points
 * follow the same order: identity and schema version first, stopping when the application id does
 * not match, then links to missing clients, a comparison of the schema with what the given steps
 * create, and row counts, with queue lengths compared against recuentos. The file check adds
 * journal mode and integrity; the server check adds disabled triggers, function rights and
 * counters. An engine error at any step becomes a final problem line.
 */
#include "data/check_database.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>

#include "data/queues.h"
#include "data/schema_meaning.h"
#include "data/schema_names.h"
#include "data/schema_steps.h"
#include "data/server_database.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/schema_version.h"
#include "engine/sqlite/sqlite_util.h"

namespace data {

namespace {

using engine::SqliteFile;

// Text is returned as is and integers in decimal; anything else, such as null, gives an empty
// string.
std::string textOf(const engine::Value &value) {
    if (const auto *text = std::get_if<std::string>(&value))
        return *text;
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    return {};
}

// Returns the first column of the first row as an integer, or 0 when the query yields no row.
std::int64_t queryCount(const Prepare &prepare, const std::string &sql) {
    const auto statement = prepare(sql);
    return statement->step() ? statement->columnKey(0, 0) : 0;
}

// Read as a file that does not change (read-only media), SQLite names no WAL: the header's read and
// write versions (2 and 2) say whether the file is in WAL mode.
bool walInHeader(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    char header[20] = {};
    // A file shorter than 20 bytes fails the read and counts as not WAL.
    return in.read(header, sizeof header) && header[18] == 2 && header[19] == 2;
}

// False when the database is not the agency's at all (nothing more to check).
bool checkIdentity(CheckReport &report, std::optional<std::int64_t> applicationId, const std::string &kept,
                   std::int64_t version, int expected) {
    // An absent id (nullopt) never equals the constant, so a database without an id is reported as
    // foreign. The number is added to the message only when one was read.
    if (applicationId != engine::kApplicationId) {
        addProblem(report, "no es una base de datos de la agencia (" + kept +
                               (applicationId ? " " + std::to_string(*applicationId) : "") + ")");
        return false;
    }
    // A version mismatch is reported, but checking goes on, because the database is still the
    // agency's.
    if (version != expected)
        addProblem(report, "versión del esquema " + std::to_string(version) + ", se espera " +
                               std::to_string(expected));
    else
        report.lines.push_back("Versión del esquema: " + std::to_string(version));
    return true;
}

void checkLinks(CheckReport &report, std::int64_t orphans) {
    if (orphans != 0)
        addProblem(report, std::to_string(orphans) + " filas con un NumeroCliente que no existe en clientes");
    else
        report.lines.push_back("Enlaces con clientes: correctos");
}

// Keys are "kind name". A difference is either missing, different in text, or extra, and the
// summary line appears only when there are none. The maps are ordered, so problems come out sorted
// by key.
void compareSchema(CheckReport &report, const std::map<std::string, std::string> &expected,
                   const std::map<std::string, std::string> &found) {
    int differences = 0;
    for (const auto &[name, sql] : expected) {
        const auto there = found.find(name);
        if (there == found.end())
            addProblem(report, "falta " + name), ++differences;
        else if (there->second != sql)
            addProblem(report, name + " no es como la define el esquema"), ++differences;
    }
    for (const auto &[name, sql] : found)
        if (!expected.count(name))
            addProblem(report, "sobra " + name), ++differences;
    if (differences == 0)
        report.lines.push_back("Esquema: " + std::to_string(expected.size()) + " objetos como se esperan");
}

// The rows of each table and queue there is, then the maintained length of each queue against a
// count of the view itself.
void checkRows(const Prepare &prepare, const std::map<std::string, std::string> &found, CheckReport &report) {
    // An object counts as present whether it exists as a table or as a view.
    const auto present = [&found](const std::string &object) {
        return found.count("table " + object) || found.count("view " + object);
    };
    std::map<std::string, std::int64_t> counted; // each view counted once: on 1M rows that takes a while
    // Memoizes each count. The assignment expression yields the stored value, so an object listed
    // above and named again in recuentos is counted only once.
    const auto rows = [&](const std::string &object) {
        const auto known = counted.find(object);
        return known != counted.end()
                   ? known->second
                   : counted[object] =
                         queryCount(prepare, "SELECT count(*) FROM " + engine::quoteIdentifier(object));
    };
    std::vector<std::string> objects;
    for (const DataTable &table : kDataTables)
        objects.emplace_back(table.name);
    for (const Queue &queue : kQueues)
        objects.emplace_back(queue.view);
    for (const std::string &object : objects)
        if (present(object))
            report.lines.push_back(object + ": " + std::to_string(rows(object)) + " filas");
    // Without a recuentos table there are no maintained lengths to compare.
    if (!found.count("table recuentos"))
        return;
    const auto counts = prepare("SELECT \"vista\", \"filas\" FROM \"recuentos\" ORDER BY \"vista\"");
    int wrong = 0;
    while (counts->step()) {
        const std::string view = textOf(counts->column(0));
        const std::int64_t kept = counts->columnKey(1, -1);
        const std::int64_t actual = rows(view);
        if (kept != actual)
            addProblem(report, "recuentos dice " + std::to_string(kept) + " filas de " + view + " y tiene " +
                                   std::to_string(actual)),
                ++wrong;
    }
    if (wrong == 0)
        report.lines.push_back("Recuentos de las colas: correctos");
}

// What the server's steps create, by kind and name (comments left out): what a role that may not build
// the reference compares names with.
SchemaObjects serverSchemaNames(SchemaSteps steps) {
    // Comments are stripped first, so a CREATE that appears only inside a comment is not counted.
    const std::string text = std::regex_replace(serverSchemaSql(steps), std::regex("--[^\n]*"), "");
    // Captures the kind and the bare name with an optional opening quote; a UNIQUE INDEX counts as
    // an index. For example, CREATE UNIQUE INDEX "x_idx" becomes "index x_idx".
    const std::regex create(R"(CREATE\s+(?:UNIQUE\s+)?(TABLE|VIEW|INDEX|TRIGGER|FUNCTION)\s+"?(\w+))",
                            std::regex::icase);
    const std::regex link(R"re(CONSTRAINT\s+"?(\w+)"?\s+FOREIGN\s+KEY)re", std::regex::icase);
    SchemaObjects objects;
    for (auto found = std::sregex_iterator(text.begin(), text.end(), create); found != std::sregex_iterator();
         ++found) {
        // Lowercased so the keys match the lowercase kinds that objectNames builds from the
        // catalog.
        std::string kind = (*found)[1];
        for (char &c : kind)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Texts are left empty, so compareSchema only compares names. A name created twice
        // collapses into one key.
        objects[kind + " " + (*found)[2].str()] = "";
    }
    for (auto found = std::sregex_iterator(text.begin(), text.end(), link); found != std::sregex_iterator();
         ++found)
        objects["constraint " + (*found)[1].str()] = "";
    return objects;
}

// The objects of schema public that a schema text can create, by name, links (foreign keys) among them;
// indexes that back a key or a unique constraint come with their table.
constexpr const char *kServerObjects =
    "SELECT 'table', relname::text, '' FROM pg_class WHERE relnamespace = 'public'::regnamespace "
    "AND relkind IN ('r', 'p') "
    "UNION ALL SELECT 'view', relname::text, '' FROM pg_class WHERE relnamespace = 'public'::regnamespace "
    "AND relkind IN ('v', 'm') "
    "UNION ALL SELECT 'index', c.relname::text, '' FROM pg_class c WHERE c.relnamespace = "
    "'public'::regnamespace AND c.relkind IN ('i', 'I') AND NOT EXISTS (SELECT 1 FROM pg_constraint k "
    "WHERE k.conindid = c.oid AND k.contype IN ('p', 'u', 'x')) "
    "UNION ALL SELECT 'trigger', t.tgname::text, '' FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
    "WHERE c.relnamespace = 'public'::regnamespace AND NOT t.tgisinternal "
    "UNION ALL SELECT 'function', proname::text, '' FROM pg_proc WHERE pronamespace = 'public'::regnamespace "
    "UNION ALL SELECT 'constraint', conname::text, '' FROM pg_constraint WHERE connamespace = "
    "'public'::regnamespace AND contype = 'f'";

// What only a server can get wrong: a trigger left off (by a load that did not finish its work), a
// function that runs with its caller's rights, a counter that would give a number some row already has.
void checkServerRules(engine::Connection &server, const Prepare &prepare, CheckReport &report) {
    int wrong = 0;
    // tgenabled 'D' marks a disabled trigger in pg_trigger. Internal triggers, such as those
    // behind foreign keys, are excluded.
    const auto off = prepare("SELECT t.tgname::text FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                             "WHERE c.relnamespace = 'public'::regnamespace AND NOT t.tgisinternal "
                             "AND t.tgenabled = 'D' ORDER BY 1");
    while (off->step())
        addProblem(report, "el trigger " + textOf(off->column(0)) + " está desactivado"), ++wrong;
    // Run with the desk's rights, a counting function would need desks that may write recuentos.
    const auto invoker =
        prepare("SELECT proname::text FROM pg_proc WHERE pronamespace = 'public'::regnamespace "
                "AND NOT prosecdef ORDER BY 1");
    while (invoker->step())
        addProblem(report,
                   "la función " + textOf(invoker->column(0)) + " no corre como el dueño del esquema"),
            ++wrong;
    std::vector<std::string> unread;
    for (const DataTable &table : kDataTables) {
        // coalesce gives 0 for an empty table, so any positive next value passes there.
        const std::int64_t highest =
            queryCount(prepare, "SELECT coalesce(max(" + engine::quoteIdentifier(table.counter) +
                                    "), 0) FROM " + engine::quoteIdentifier(table.name));
        std::int64_t next = 0;
        try {
            next = nextCounterValue(server, table.name, table.counter);
        } catch (const engine::EngineError &e) {
            // A role that may not read a counter skips its check and says so; it is not a fault of the data.
            if (e.number() != engine::err::kReadOnly)
                throw;
            unread.push_back(table.counter);
            continue;
        }
        // The counter would reissue a key already taken; for example, highest 500 and next 480 is
        // reported.
        if (next <= highest)
            addProblem(report, "el contador " + std::string(table.counter) + " dará " + std::to_string(next) +
                                   " y " + table.name + " ya llega a " + std::to_string(highest)),
                ++wrong;
    }
    std::string skipped;
    // Joins the skipped counter names with ", " for the single note below.
    for (const std::string &counter : unread)
        skipped += (skipped.empty() ? "" : ", ") + counter;
    if (!unread.empty())
        report.lines.push_back("Contadores sin comprobar (" + skipped +
                               "): este rol no puede leerlos; los comprueba el dueño del esquema, o un rol "
                               "con SELECT sobre sus secuencias (mesas.sql lo da)");
    // The summary appears only without problems, and it claims counters only when all of them were
    // read.
    if (wrong == 0)
        report.lines.push_back(unread.empty() ? "Triggers, funciones y contadores: correctos"
                                              : "Triggers y funciones: correctos");
}

// Builds the same "kind name" keys with empty texts as serverSchemaNames, so the two compare by
// name.
SchemaObjects objectNames(const Prepare &prepare) {
    SchemaObjects objects;
    const auto statement = prepare(kServerObjects);
    while (statement->step())
        objects[textOf(statement->column(0)) + " " + textOf(statement->column(1))] = "";
    return objects;
}

// The objects `steps` make and those of schema public. By meaning when this role may build the
// reference: the steps run in a schema of their own, in a transaction rolled back, so nothing stays.
// A desk may create nothing on the server: its check compares names, as the schema's text has them.
std::pair<SchemaObjects, SchemaObjects> serverSchemas(engine::Connection &server, const Prepare &prepare,
                                                      SchemaSteps steps) {
    // Building the reference needs CREATE on the database, a server not in recovery, and a
    // writable transaction. The query yields 1 only when all three hold.
    if (queryCount(prepare,
                   "SELECT (has_database_privilege(current_database(), 'CREATE') AND NOT "
                   "pg_is_in_recovery() AND current_setting('transaction_read_only') = 'off')::int") == 0)
        return {serverSchemaNames(steps), objectNames(prepare)};
    constexpr const char *kReference = "brezo_referencia";
    ServerTransaction transaction(server);
    // SET LOCAL confines these settings to the transaction. The search_path makes the unqualified
    // creates in the schema text land in the reference schema instead of public, and the message
    // level hides notices.
    server.execute(std::string("SET LOCAL client_min_messages = warning; CREATE SCHEMA ") + kReference +
                   "; SET LOCAL search_path = " + kReference);
    server.execute(serverSchemaSql(steps));
    SchemaObjects expected = describeServerSchema(prepare, kReference);
    // Switches back to public inside the same transaction, so both descriptions are read before
    // anything is rolled back.
    server.execute("SET LOCAL search_path = public");
    return {std::move(expected), describeServerSchema(prepare, "public")};
}

} // namespace

// Nothing ever sets ok back to true, so a report stays failed once any problem is added.
void addProblem(CheckReport &report, const std::string &line) {
    report.ok = false;
    report.lines.push_back("ERROR: " + line);
}

// Runs the full file check with the shipped steps. Only the first ERROR line goes into the
// message, with its 7-character "ERROR: " prefix removed.
void refuseUnhealthyFile(const std::string &path, const std::string &what, const std::string &notDone) {
    const CheckReport check = checkDatabase(path);
    if (check.ok)
        return;
    std::string first;
    for (const std::string &line : check.lines)
        if (first.empty() && line.rfind("ERROR: ", 0) == 0)
            first = line.substr(7);
    throw engine::EngineError(engine::err::kInternal, what + " '" + path + "' no está en buen estado (" +
                                                          first + "); brezo-db check lo detalla. " + notDone);
}

CheckReport checkDatabase(const std::string &path, SchemaSteps steps) {
    CheckReport report;
    // A missing path, or a directory, stops the check here before any connection is opened.
    if (!std::filesystem::is_regular_file(path)) {
        addProblem(report, "no existe el archivo '" + path + "'");
        return report;
    }
    try {
        // Opened read-only, so the check cannot change the file it inspects.
        const SqliteFile db = engine::openConnection(path, engine::FileAccess::readOnly);
        // Wraps statements on this file so the helpers shared with the server check can prepare
        // them the same way.
        const Prepare prepare = [&](const std::string &sql) {
            return std::make_unique<engine::Statement>(engine::prepareOnFile(db.get(), sql, path));
        };
        report.lines.push_back("Archivo: " + path);

        // steps must not be empty, since the expected version is read from its last step.
        if (!checkIdentity(report, engine::queryNumber(db.get(), "PRAGMA application_id", path),
                           "application_id", engine::queryNumber(db.get(), "PRAGMA user_version", path),
                           steps.back().version))
            return report;

        engine::Statement journal(engine::prepareOnFile(db.get(), "PRAGMA journal_mode", path));
        journal.step();
        const std::string mode = textOf(journal.column(0));
        // The header fallback catches a WAL file for which SQLite reports another mode.
        if (mode == "wal" || walInHeader(path))
            report.lines.push_back("Diario: wal");
        else
            addProblem(report, "el diario es '" + mode + "' y debe ser 'wal'");

        engine::Statement integrity(engine::prepareOnFile(db.get(), "PRAGMA integrity_check", path));
        // integrity_check yields a single "ok" row when healthy, and otherwise one row per
        // problem, each reported separately.
        while (integrity.step()) {
            const std::string line = textOf(integrity.column(0));
            if (line == "ok")
                report.lines.push_back("Integridad: correcta");
            else
                addProblem(report, "integridad: " + line);
        }

        checkLinks(report, queryCount(prepare, "SELECT count(*) FROM pragma_foreign_key_check"));

        // What the same steps make in an empty database, compared by meaning.
        sqlite3 *rawExpected = nullptr;
        // A fresh in-memory database serves as the reference, and SqliteFile takes over its
        // handle.
        sqlite3_open_v2(":memory:", &rawExpected, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr);
        SqliteFile expectedDb(rawExpected);
        // BEGIN and COMMIT around the steps make them run as a single transaction.
        engine::execute(expectedDb.get(), "BEGIN;\n" + fileSchemaSql(steps) + "COMMIT;", ":memory:");
        const SchemaObjects found = describeFileSchema(prepare);
        compareSchema(report, describeFileSchema([&](const std::string &sql) {
                          return std::make_unique<engine::Statement>(
                              engine::prepareOnFile(expectedDb.get(), sql, ":memory:"));
                      }),
                      found);
        // Given the found objects, checkRows counts only what this file actually has.
        checkRows(prepare, found, report);
    } catch (const engine::EngineError &e) {
        addProblem(report, e.text());
    }
    return report;
}

CheckReport checkServerDatabase(const std::string &connection, SchemaSteps steps) {
    CheckReport report;
    try {
        const auto server = engine::reachConnectionTo(connection);
        const Prepare prepare = [&](const std::string &sql) {
            return std::make_unique<engine::Statement>(*server, sql);
        };
        report.lines.push_back("Servidor: " + server->name());

        // Stays empty when esquema has no row or does not exist, which checkIdentity then reports
        // as not the agency's.
        std::optional<std::int64_t> applicationId;
        std::int64_t version = 0;
        try {
            const auto identity = prepare("SELECT \"aplicacion\", \"version\" FROM \"esquema\"");
            if (identity->step()) {
                applicationId = identity->columnKey(0, 0);
                version = identity->columnKey(1, 0);
            }
        } catch (const engine::EngineError &e) {
            // Only a missing esquema table is tolerated; any other error reaches the outer catch.
            if (e.number() != engine::err::kObjectNotFound)
                throw;
        }
        if (!checkIdentity(report, applicationId, "esquema.aplicacion", version, steps.back().version))
            return report;

        // One sum that starts at 0 and adds, for each data table other than clientes, its rows
        // whose NumeroCliente has no client, so a single query gives the total.
        std::string orphans = "SELECT 0";
        for (const DataTable &table : kDataTables)
            if (std::string(table.name) != "clientes")
                orphans += " + (SELECT count(*) FROM " + engine::quoteIdentifier(table.name) +
                           " x WHERE NOT EXISTS (SELECT 1 FROM \"clientes\" c "
                           "WHERE c.\"NumeroCliente\" = x.\"NumeroCliente\"))";
        checkLinks(report, queryCount(prepare, orphans));

        const auto [expected, found] = serverSchemas(*server, prepare, steps);
        compareSchema(report, expected, found);
        // Checked before rows, so rule findings come first in the report.
        checkServerRules(*server, prepare, report);
        checkRows(prepare, found, report);
    } catch (const engine::EngineError &e) {
        addProblem(report, e.text());
    }
    return report;
}

} // namespace data
