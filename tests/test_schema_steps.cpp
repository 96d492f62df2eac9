// The schema is its steps: a new database is made by the same steps an old one is upgraded by, and
// check compares a database with what those steps make, by what its objects mean. On a file, or on a
// server in the _server variant.
#include <QtTest>

#include <optional>
#include <string>
#include <vector>

#include "data/check_database.h"
#include "data/create_database.h"
#include "data/schema_steps.h"
#include "data/server_database.h"
#include "data/upgrade_database.h"
#include "engine/postgres/postgres_backend.h"
#include "engine/schema_version.h"
#include "engine/sqlite/sqlite_util.h"
#include "support/temp_database.h"

namespace {

using data::SchemaStep;
using data::SchemaSteps;

QString said(const data::CheckReport &report) {
    QStringList lines;
    for (const std::string &line : report.lines)
        lines << QString::fromStdString(line);
    return lines.join('\n');
}

// The lines after the first, which names the file or server.
QStringList findings(const data::CheckReport &report) {
    return said(report).split('\n').mid(1);
}

// A test-only step after the shipped ones, written as any step that adds a column would be: an e-mail
// for each client, with the length rule the file states in a CHECK.
SchemaSteps withEmailStep() {
    static const std::string version = std::to_string(engine::kSchemaVersion + 1);
    static const std::string file =
        "ALTER TABLE clientes ADD COLUMN Correo VARCHAR(60) CHECK (typeof(Correo) IN "
        "('text', 'null') AND length(Correo) <= 60);\nPRAGMA user_version = " +
        version + ";\n";
    static const std::string server = "ALTER TABLE \"clientes\" ADD COLUMN \"Correo\" varchar(60);\n"
                                      "UPDATE \"esquema\" SET \"version\" = " +
                                      version + ";\n";
    static const std::vector<SchemaStep> steps = [] {
        std::vector<SchemaStep> all(data::shippedSteps().begin(), data::shippedSteps().end());
        all.push_back({engine::kSchemaVersion + 1, file.c_str(), server.c_str()});
        return all;
    }();
    return steps;
}

SchemaSteps stepsUpTo(SchemaSteps steps, int version) {
    std::size_t count = 0;
    while (count < steps.size() && steps[count].version <= version)
        ++count;
    return steps.first(count);
}

// An empty database of this run's kind: a new file's name, or a server database with nothing in public.
class EmptyDatabase {
public:
    EmptyDatabase() {
        if (TempDatabase::onServer()) {
            location = server_.pathStd();
            run("SET client_min_messages = warning; DROP SCHEMA public CASCADE; CREATE SCHEMA public;");
        } else {
            location = server_.dir().toStdString() + "/otra.mdb";
        }
    }

    // Plain SQL, as the sqlite3 shell or psql would send it.
    void run(const std::string &sql) const {
        if (TempDatabase::onServer())
            engine::PostgresConnection::connect(location)->execute(sql);
        else
            engine::execute(engine::openConnection(location).get(), sql, location);
    }

    // The database made by `steps` as create makes it.
    void create(SchemaSteps steps) const {
        if (TempDatabase::onServer())
            data::createServerDatabase(location, steps);
        else
            data::createDatabase(location, steps);
    }

    // The database made by `steps` as an older program made it: every step's SQL run by hand.
    void makeWith(SchemaSteps steps) const {
        if (TempDatabase::onServer()) {
            run("BEGIN;\n" + data::serverSchemaSql(steps) + "COMMIT;");
        } else {
            QFile(QString::fromStdString(location)).open(QIODevice::WriteOnly); // an empty file
            run("BEGIN;\n" + data::fileSchemaSql(steps) + "COMMIT; PRAGMA journal_mode = WAL;");
        }
    }

    data::UpgradeReport upgrade(SchemaSteps steps) const {
        return TempDatabase::onServer() ? data::upgradeServerDatabase(location, {}, steps)
                                        : data::upgradeDatabase(location, {}, steps);
    }

    data::CheckReport check(SchemaSteps steps = data::shippedSteps()) const {
        return TempDatabase::onServer() ? data::checkServerDatabase(location, steps)
                                        : data::checkDatabase(location, steps);
    }

    // The same SQL in the dialect of this run: the file's names are the server's, unquoted.
    void runEither(const char *fileSql, const char *serverSql) const {
        run(TempDatabase::onServer() ? serverSql : fileSql);
    }

    std::string location;

private:
    TempDatabase server_; // on a file only its folder is used
};

constexpr const char *kClientFile = "INSERT INTO clientes (Nombre) VALUES ('Ana')";
constexpr const char *kClientServer = "INSERT INTO \"clientes\" (\"Nombre\") VALUES ('Ana')";

} // namespace

class TestSchemaSteps : public QObject {
    Q_OBJECT

private slots:
    // A database of every kept version, upgraded, checks as one made new: the same findings, line by
    // line. With the test's own step after the shipped ones, too: a column added is an ordinary step.
    void upgradedIsAsNew_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("emailStep");
        for (const SchemaStep &step : data::shippedSteps())
            if (step.version < engine::kSchemaVersion)
                QTest::addRow("shipped, from %d", step.version) << step.version << false;
        QTest::addRow("e-mail step, from %d", data::shippedSteps().front().version)
            << data::shippedSteps().front().version << true;
        QTest::addRow("e-mail step, from %d", engine::kSchemaVersion) << engine::kSchemaVersion << true;
    }
    void upgradedIsAsNew() {
        QFETCH(int, from);
        QFETCH(bool, emailStep);
        const SchemaSteps steps = emailStep ? withEmailStep() : data::shippedSteps();

        const EmptyDatabase fresh;
        fresh.create(steps);
        fresh.runEither(kClientFile, kClientServer);
        const data::CheckReport freshCheck = fresh.check(steps);
        QVERIFY2(freshCheck.ok, qPrintable(said(freshCheck)));
        QVERIFY2(said(freshCheck).contains(QStringLiteral("objetos como se esperan")),
                 qPrintable(said(freshCheck)));

        const EmptyDatabase old;
        old.makeWith(stepsUpTo(steps, from));
        old.runEither(kClientFile, kClientServer);
        const data::UpgradeReport upgraded = old.upgrade(steps);
        QCOMPARE(upgraded.from, from);
        QCOMPARE(upgraded.to, steps.back().version);
        QVERIFY2(upgraded.check.ok, qPrintable(said(upgraded.check)));
        QCOMPARE(findings(upgraded.check), findings(freshCheck));

        if (emailStep) {
            // The column is there, with its rule, in both; the client kept through the upgrade has none.
            for (const EmptyDatabase *db : {&fresh, &old}) {
                db->runEither("UPDATE clientes SET Correo = 'ana@example.com'",
                              "UPDATE \"clientes\" SET \"Correo\" = 'ana@example.com'");
                QVERIFY_THROWS_EXCEPTION(
                    engine::EngineError,
                    db->runEither("UPDATE clientes SET Correo = "
                                  "replace(hex(zeroblob(61)), '00', 'x')",
                                  "UPDATE \"clientes\" SET \"Correo\" = repeat('x', 61)"));
            }
            // The shipped steps are a version behind it.
            const data::CheckReport shipped = old.check();
            QVERIFY(!shipped.ok);
            QVERIFY2(said(shipped).contains(QStringLiteral("ERROR: versión del esquema %1, se espera %2")
                                                .arg(steps.back().version)
                                                .arg(engine::kSchemaVersion)),
                     qPrintable(said(shipped)));
        }
    }

    // What check finds, changed after the database was made; each found by what it means.
    void checkFindsAChange_data() {
        QTest::addColumn<QString>("fileSql");
        QTest::addColumn<QString>("serverSql");
        QTest::addColumn<QString>("fileProblem");
        QTest::addColumn<QString>("serverProblem");
        QTest::newRow("missing trigger") << "DROP TRIGGER clientes_aviso_baja"
                                         << "DROP TRIGGER clientes_aviso ON \"clientes\""
                                         << "falta trigger clientes_aviso_baja"
                                         << "falta trigger clientes_aviso";
        QTest::newRow("changed CHECK")
            << "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, "
               "'CHECK (NumeroCliente > 0)', 'CHECK (NumeroCliente >= 0)') WHERE name = 'clientes'"
            << "ALTER TABLE \"clientes\" DROP CONSTRAINT \"clientes_NumeroCliente_check\", ADD CONSTRAINT "
               "\"clientes_NumeroCliente_check\" CHECK (\"NumeroCliente\" >= 0)"
            << "table clientes no es como la define el esquema"
            << "table clientes no es como la define el esquema";
        QTest::newRow("extra column") << "ALTER TABLE contratos ADD COLUMN Nota VARCHAR(10)"
                                      << "ALTER TABLE \"contratos\" ADD COLUMN \"Nota\" varchar(10)"
                                      << "table contratos no es como la define el esquema"
                                      << "table contratos no es como la define el esquema";
        QTest::newRow("index made unique")
            << "DROP INDEX propiedades_por_cliente; CREATE UNIQUE INDEX propiedades_por_cliente ON "
               "propiedades (NumeroCliente)"
            << "DROP INDEX propiedades_por_cliente; CREATE UNIQUE INDEX propiedades_por_cliente ON "
               "\"propiedades\" (\"NumeroCliente\")"
            << "index propiedades_por_cliente no es como la define el esquema"
            << "index propiedades_por_cliente no es como la define el esquema";
        QTest::newRow("index's WHERE changed")
            << "DROP INDEX clientes_pendientes; CREATE INDEX clientes_pendientes ON clientes "
               "(ClienteAceptado) "
               "WHERE ClienteAceptado <> 1"
            << "DROP INDEX clientes_pendientes; CREATE INDEX clientes_pendientes ON \"clientes\" "
               "(\"NumeroCliente\") WHERE \"ClienteAceptado\" IS NOT TRUE"
            << "index clientes_pendientes no es como la define el esquema"
            << "index clientes_pendientes no es como la define el esquema";
        // The desks call it to check a code: without it none can log in.
        QTest::newRow("missing grant") << ""
                                       << "REVOKE EXECUTE ON FUNCTION clave_correcta(text, text) FROM PUBLIC"
                                       << ""
                                       << "function clave_correcta no es como la define el esquema";
    }
    void checkFindsAChange() {
        QFETCH(QString, fileSql);
        QFETCH(QString, serverSql);
        QFETCH(QString, fileProblem);
        QFETCH(QString, serverProblem);
        const QString sql = TempDatabase::onServer() ? serverSql : fileSql;
        const QString problem = TempDatabase::onServer() ? serverProblem : fileProblem;
        if (sql.isEmpty())
            QSKIP("a server's rule only");
        const EmptyDatabase db;
        db.create(data::shippedSteps());
        QVERIFY2(db.check().ok, qPrintable(said(db.check())));
        db.run(sql.toStdString());
        const data::CheckReport report = db.check();
        QVERIFY(!report.ok);
        QVERIFY2(findings(report).contains(QStringLiteral("ERROR: ") + problem), qPrintable(said(report)));
        QCOMPARE(said(report).count(QStringLiteral("ERROR: ")), 1);
    }

    // The same rules written otherwise are the same schema: spacing, case, quotes and comments of a
    // trigger's text on a file; the reference a server's check builds leaves nothing behind.
    void sameMeaningOtherText() {
        const EmptyDatabase db;
        db.create(data::shippedSteps());
        if (TempDatabase::onServer()) {
            QVERIFY2(db.check().ok, qPrintable(said(db.check())));
            const auto server = engine::PostgresConnection::connect(db.location);
            engine::Statement left(*server, "SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'brezo%'");
            QVERIFY(left.step());
            QCOMPARE(left.columnKey(0, -1), std::int64_t{0});
            return;
        }
        db.run("PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(replace(replace(sql, "
               "'UPDATE cambios', '-- counted\nupdate  \"cambios\"'), 'BEGIN', 'begin'), 'WHERE', '  where') "
               "WHERE name = 'clientes_aviso_baja'");
        const engine::SqliteFile file = engine::openConnection(db.location);
        engine::Statement changed(engine::prepareOnFile(
            file.get(),
            "SELECT sql LIKE '%update  \"cambios\"%' FROM sqlite_schema WHERE name = 'clientes_aviso_baja'",
            db.location));
        QVERIFY(changed.step());
        QCOMPARE(changed.columnKey(0, 0), std::int64_t{1});
        const data::CheckReport report = db.check();
        QVERIFY2(report.ok, qPrintable(said(report)));
    }
};

QTEST_GUILESS_MAIN(TestSchemaSteps)
#include "test_schema_steps.moc"
