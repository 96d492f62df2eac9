#include "data/upgrade_database.h"

#include <sqlite3.h>

#include <filesystem>
#include <optional>

#include "data/backup_database.h"
#include "data/restore_database.h"
#include "data/server_database.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/schema_version.h"
#include "engine/sqlite/sqlite_util.h"
#include "engine/statement.h"

namespace data {

namespace {

// Refuses what upgrade cannot bring to the last version of `steps`; true when there is something to do.
bool refuseUnknown(const std::string &database, std::optional<std::int64_t> applicationId,
                   std::int64_t version, SchemaSteps steps) {
    const int newest = steps.back().version;
    if (applicationId != engine::kApplicationId)
        throw engine::EngineError(engine::err::kNotADatabase,
                                  "'" + database +
                                      "' no es una base de datos de la agencia; no se actualiza.");
    if (version > newest)
        throw engine::EngineError(engine::err::kWrongVersion,
                                  "La base de datos '" + database + "' tiene la versión " +
                                      std::to_string(version) + " del esquema, más nueva que la " +
                                      std::to_string(newest) + " de este programa; no se actualiza.");
    if (version < steps.front().version) // the base: no step starts before it
        throw engine::EngineError(engine::err::kWrongVersion,
                                  "La base de datos '" + database + "' tiene la versión " +
                                      std::to_string(version) +
                                      " del esquema, que este programa no sabe actualizar.");
    return version < newest;
}

// Runs every step after `from` with `run`, each followed by `version` to confirm it took.
template <typename Run, typename Version>
void runSteps(const std::string &database, std::int64_t from, SchemaSteps steps, Run run, Version version,
              const ProgressFn &progress) {
    Progress done{"pasos", 0, 0};
    for (const SchemaStep &step : steps)
        done.total += step.version > from;
    for (const SchemaStep &step : steps) {
        if (step.version <= from)
            continue;
        if (progress)
            progress(done);
        run(step);
        ++done.done;
        if (version() != step.version)
            throw engine::EngineError(engine::err::kInternal,
                                      "El paso a la versión " + std::to_string(step.version) +
                                          " no ha dejado esa versión en '" + database + "'.");
    }
    if (progress)
        progress(done);
}

} // namespace

namespace {

// bd1.mdb.v2.bak, or bd1.mdb.v2-2.bak... when an upgrade stopped after its copy left one.
std::string backupNameFor(const std::string &path, int version) {
    const std::string base = path + ".v" + std::to_string(version);
    std::string name = base + ".bak";
    for (int n = 2; std::filesystem::exists(name) || std::filesystem::exists(name + "-wal"); ++n)
        name = base + "-" + std::to_string(n) + ".bak";
    return name;
}

} // namespace

UpgradeReport upgradeDatabase(const std::string &path, const ProgressFn &progress, SchemaSteps steps) {
    if (!std::filesystem::is_regular_file(path))
        throw engine::EngineError(engine::err::kFileNotFound,
                                  "No se encuentra el archivo de base de datos '" + path + "'.");
    UpgradeReport report;
    {
        // Read-only first: a file of the right version is only checked, whoever has it open.
        engine::SqliteFile db = engine::openConnection(path, engine::FileAccess::readOnly);
        const auto version = [&] { return engine::queryNumber(db.get(), "PRAGMA user_version", path); };
        report.from = static_cast<int>(version());
        report.to = report.from;
        if (!refuseUnknown(path, engine::queryNumber(db.get(), "PRAGMA application_id", path), report.from,
                           steps)) {
            db.reset();
            report.check = checkDatabase(path, steps);
            return report;
        }
        db.reset();
        // No program may have it open: one would go on with the old schema's statements. The lock, held
        // until every step is in or none is, keeps out one that opened it before and holds none yet.
        refuseIfInUse(path, "No se actualiza.");
        db = engine::openConnection(path, engine::FileAccess::exclusive);
        if (version() != report.from)
            throw engine::EngineError(engine::err::kLocked, "La base de datos '" + path +
                                                                "' ha cambiado mientras se abría; vuelva a "
                                                                "intentarlo.");
        report.backup = backupNameFor(path, report.from);
        backupFromConnection(db.get(), path, report.backup, progress);
        engine::execute(db.get(), "BEGIN IMMEDIATE", path);
        try {
            runSteps(
                path, report.from, steps,
                [&](const SchemaStep &step) { engine::execute(db.get(), step.file, path); }, version,
                progress);
            engine::execute(db.get(), "COMMIT", path);
        } catch (...) {
            sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        report.to = static_cast<int>(version());
    }
    report.check = checkDatabase(path, steps);
    return report;
}

UpgradeReport upgradeServerDatabase(const std::string &connection, const ProgressFn &progress,
                                    SchemaSteps steps) {
    UpgradeReport report;
    {
        const auto server = engine::reachConnectionTo(connection);
        ServerTransaction transaction(*server);
        std::optional<std::int64_t> applicationId;
        // Only the schema's owner may change it; the lock keeps a second upgrade (and every desk
        // opening the database) waiting until this one is done.
        try {
            engine::Statement owner(*server, "SELECT pg_has_role(relowner, 'USAGE')::int FROM pg_class "
                                             "WHERE oid = 'public.esquema'::regclass");
            if (owner.step() && owner.columnKey(0, 0) == 0)
                throw engine::EngineError(engine::err::kReadOnly,
                                          "Solo el dueño del esquema de '" + server->name() +
                                              "' puede actualizarlo: conéctese con su rol.");
            server->execute("LOCK TABLE public.\"esquema\" IN ACCESS EXCLUSIVE MODE; "
                            "SET LOCAL search_path = public"); // the steps' names are the schema's
            engine::Statement identity(*server, "SELECT \"aplicacion\", \"version\" FROM public.\"esquema\"");
            if (identity.step()) {
                applicationId = identity.columnKey(0, 0);
                report.from = static_cast<int>(identity.columnKey(1, 0));
            }
        } catch (const engine::EngineError &error) {
            if (error.number() != engine::err::kObjectNotFound)
                throw;
        }
        const auto version = [&] {
            engine::Statement read(*server, "SELECT \"version\" FROM public.\"esquema\"");
            return read.step() ? read.columnKey(0, 0) : 0;
        };
        report.to = report.from;
        if (refuseUnknown(server->name(), applicationId, report.from, steps)) {
            runSteps(
                server->name(), report.from, steps,
                [&](const SchemaStep &step) { server->execute(step.server); }, version, progress);
            transaction.commit();
            report.to = static_cast<int>(version());
        }
    }
    report.check = checkServerDatabase(connection, steps);
    return report;
}

} // namespace data
