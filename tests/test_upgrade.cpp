// brezo-db upgrade: a database of the previous schema version, made from the kept version-2 SQL and
// holding rows in every queue, is brought to this program's version with every row, counter and queue
// length as it was; the programs refuse the old version and say how to upgrade it; upgrade refuses what
// it cannot bring up to date. On a file, or on a server when the run has one.
#include <QtTest>

#include <QProcess>

#include <optional>
#include <string>

#include "data/queues.h"
#include "data/schema_names.h"
#include "data/schema_steps.h"
#include "data/server_database.h"
#include "engine/connection.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/postgres/postgres_backend.h"
#include "engine/queue_news.h"
#include "engine/schema_version.h"
#include "engine/sqlite/sqlite_util.h"
#include "intake/client_intake_store.h"
#include "support/intake_sample.h"
#include "support/program_run.h"
#include "support/table_dump.h"
#include "support/temp_database.h"

namespace {

QString q(const std::string &text) {
    return QString::fromStdString(text);
}

std::string fixture(const char *name) {
    QFile file(qEnvironmentVariable("BREZO_SOURCE_DIR") + "/src/data/upgrades/" + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("no fixture ") + name);
    return file.readAll().toStdString();
}

// Rows in every queue; the highest key of each table deleted, so that each counter's next number is
// not the highest key plus one.
constexpr const char *kRows =
    R"(INSERT INTO "clientes" ("Nombre", "ClienteAceptado", "Edad") VALUES ('Ana', false, 41),
    ('Luis', true, NULL), ('Eva', true, 35), ('Pepe', true, 50), ('Borrado', false, 20);
INSERT INTO "propiedades" ("NumeroCliente", "TipoPropiedad", "Servicio", "Tasacion") VALUES
    (1, 'piso', 'limpieza', NULL), (2, 'local', NULL, 100000.5), (3, 'casa', '', NULL), (5, 'borrada', 'x', NULL);
INSERT INTO "contratos" ("NumeroCliente", "TipoContrato", "ContratoModificado", "FechaAlta") VALUES
    (2, 'venta', true, '2024-05-01'), (3, 'alquiler', false, '2024-06-01'), (5, 'borrado', true, NULL);
DELETE FROM "propiedades" WHERE "TipoPropiedad" = 'borrada';
DELETE FROM "contratos" WHERE "TipoContrato" = 'borrado';
DELETE FROM "clientes" WHERE "Nombre" = 'Borrado';)";

// A version-2 database of its own, filled with kRows: a file, or a database on this run's server.
class VersionTwo {
public:
    VersionTwo() {
        if (TempDatabase::onServer()) {
            server_.emplace();
            location = server_->pathStd();
            run("SET client_min_messages = warning; DROP SCHEMA public CASCADE; CREATE SCHEMA public;\n" +
                fixture("v2_pg.sql"));
        } else {
            location = dir_.filePath(QStringLiteral("bd1.mdb")).toStdString();
            QFile(q(location)).open(QIODevice::WriteOnly); // an empty file is an empty database
            run("BEGIN;\n" + fixture("v2.sql") + "\nCOMMIT; PRAGMA journal_mode = WAL;");
        }
        run(kRows);
    }

    // Plain SQL, as the sqlite3 shell or psql would send it.
    void run(const std::string &sql) const {
        if (TempDatabase::onServer())
            engine::PostgresConnection::connect(location)->execute(sql);
        else
            engine::execute(engine::openConnection(location).get(), sql, location);
    }

    // Every row of every table, each counter's next number and each queue's kept and counted length,
    // read without the engine's version check.
    QStringList contents() const { return contentsOf(location); }

    static QStringList contentsOf(const std::string &location) {
        std::unique_ptr<engine::Connection> server;
        engine::SqliteFile file;
        if (TempDatabase::onServer())
            server = engine::PostgresConnection::connect(location);
        else
            file = engine::openConnection(location);
        const auto each = [&](const std::string &sql, const std::function<void(engine::Statement &)> &row) {
            std::optional<engine::Statement> statement;
            if (server)
                statement.emplace(*server, sql);
            else
                statement.emplace(engine::prepareOnFile(file.get(), sql, location));
            while (statement->step())
                row(*statement);
        };
        QStringList out;
        for (const data::DataTable &table : data::kDataTables) {
            out << q(table.name);
            each("SELECT * FROM " + engine::quoteIdentifier(table.name) + " ORDER BY " +
                     engine::quoteIdentifier(table.counter),
                 [&](engine::Statement &s) {
                     QStringList values;
                     for (int i = 0; i < s.columnCount(); ++i)
                         values << testsupport::typedText(s.column(i));
                     out << values.join('|');
                 });
            const std::int64_t next =
                server ? data::nextCounterValue(static_cast<engine::PostgresConnection &>(*server),
                                                table.name, table.counter)
                       : engine::queryNumber(
                             file.get(),
                             "SELECT coalesce(max(seq), 0) + 1 FROM sqlite_sequence WHERE name = '" +
                                 std::string(table.name) + "'",
                             location);
            out << QStringLiteral("siguiente %1").arg(next);
        }
        for (const data::Queue &queue : data::kQueues)
            each(std::string("SELECT (SELECT \"filas\" FROM \"recuentos\" WHERE \"vista\" = '") + queue.view +
                     "'), (SELECT count(*) FROM " + engine::quoteIdentifier(queue.view) + ")",
                 [&](engine::Statement &s) {
                     out << q(queue.view) + " " + testsupport::typedText(s.column(0)) + "/" +
                                testsupport::typedText(s.column(1));
                 });
        return out;
    }

    std::string location;

private:
    QTemporaryDir dir_;
    std::optional<TempDatabase> server_;
};

QString upgradeTarget(const VersionTwo &old) {
    return q(old.location);
}

// The upgrade step to `version`, as upgrade runs it, on a file or on this run's server.
void runStep(const VersionTwo &old, int version) {
    for (const data::SchemaStep &step : data::shippedSteps())
        if (step.version == version)
            old.run(std::string("BEGIN;\n") + (TempDatabase::onServer() ? step.server : step.file) +
                    "\nCOMMIT;");
}

// bash -c `script` with $1... = `arguments`; $TOOL is brezo-db.
testsupport::ProgramRun shell(const QString &script, const QStringList &arguments) {
    return testsupport::runProgram(QStringLiteral("bash"),
                                   QStringList{QStringLiteral("-c"),
                                               QStringLiteral("export TOOL=\"$BREZO_DB_TOOL\"\n") + script,
                                               QStringLiteral("bash")} +
                                       arguments);
}

} // namespace

class TestUpgrade : public QObject {
    Q_OBJECT

private slots:
    // The upgraded database holds what the old one held, passes check, opens in this program, and is
    // refused by a program of the version before with that program's message.
    void upgradeKeepsEverything() {
        const VersionTwo old;
        const QStringList before = old.contents();
        QVERIFY(before.contains(QStringLiteral("siguiente 6"))); // clients: five given, the fifth deleted

        const auto upgraded = testsupport::runDbTool({QStringLiteral("upgrade"), upgradeTarget(old)});
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.out + upgraded.err));
        QVERIFY2(upgraded.out.contains(
                     QStringLiteral("de la versión 2 a la %1 del esquema").arg(engine::kSchemaVersion)),
                 qPrintable(upgraded.out));
        QVERIFY2(upgraded.out.contains(QStringLiteral("Resultado: correcta")), qPrintable(upgraded.out));
        QCOMPARE(old.contents(), before);
        if (!TempDatabase::onServer()) {
            // The copy taken first is the old version, whole, and said on the terminal.
            const std::string backup = old.location + ".v2.bak";
            QVERIFY2(upgraded.out.contains(q(backup)), qPrintable(upgraded.out));
            QCOMPARE(VersionTwo::contentsOf(backup), before);
            QCOMPARE(engine::queryNumber(engine::openConnection(backup).get(), "PRAGMA user_version", backup),
                     std::int64_t{2});
        }

        const auto db = engine::Database::open(old.location);
        engine::Statement version(*db, TempDatabase::onServer() ? "SELECT \"version\" FROM \"esquema\""
                                                                : "PRAGMA user_version");
        QVERIFY(version.step());
        const std::int64_t now = version.columnKey(0, 0);
        QCOMPARE(now, std::int64_t{engine::kSchemaVersion});
        try {
            engine::checkSchemaVersion(old.location, now, "x", engine::kSchemaVersion - 1);
            QFAIL("a program of the version before opened the upgraded database");
        } catch (const engine::EngineError &e) {
            QCOMPARE(e.number(), engine::err::kWrongVersion);
            QVERIFY2(q(e.text()).contains(QStringLiteral("tiene la versión %1 del esquema y este programa "
                                                         "necesita la %2.")
                                              .arg(now)
                                              .arg(now - 1)),
                     qPrintable(q(e.text())));
            QVERIFY2(!q(e.text()).contains(QStringLiteral("brezo-db upgrade")), qPrintable(q(e.text())));
        }

        // Once more: nothing left to do, and no second copy.
        const auto again = testsupport::runDbTool({QStringLiteral("upgrade"), upgradeTarget(old)});
        QVERIFY2(again.exitCode == 0, qPrintable(again.out + again.err));
        QVERIFY2(again.out.contains(QStringLiteral("nada que actualizar")), qPrintable(again.out));
        QVERIFY2(!again.out.contains(QStringLiteral("Copia")), qPrintable(again.out));
        QCOMPARE(old.contents(), before);
    }

    // The upgraded database tells a desk watching a queue of an edit made there elsewhere, one that
    // changes neither its length nor its keys (the file's change count, the server's notices).
    void upgradedQueueTellsNews() {
        const VersionTwo old;
        const auto upgraded = testsupport::runDbTool({QStringLiteral("upgrade"), upgradeTarget(old)});
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.out + upgraded.err));
        engine::QueueNews news(engine::Database::open(old.location), "ClientesPendientes");
        if (TempDatabase::onServer())
            QTRY_VERIFY_WITH_TIMEOUT((news.changed(), news.listening()), 10000);
        QVERIFY(!news.changed());
        old.run(R"(UPDATE "clientes" SET "Telefono" = '600' WHERE "NumeroCliente" = 1)");
        bool heard = false; // changed() says it once; the macro asks again after the wait
        QTRY_VERIFY_WITH_TIMEOUT(heard = heard || news.changed(), 5000);
    }

    // A program meeting the old version says it must be upgraded and how, and stores nothing.
    void olderVersionIsRefusedWithTheWayToUpgrade() {
        const VersionTwo old;
        const QStringList before = old.contents();
        try {
            engine::Database::open(old.location);
            QFAIL("the old version opened");
        } catch (const engine::EngineError &e) {
            QCOMPARE(e.number(), engine::err::kWrongVersion);
            const QString text = q(e.text());
            QVERIFY2(text.contains(QStringLiteral("brezo-db upgrade")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("tiene la versión 2")), qPrintable(text));
            if (!TempDatabase::onServer())
                QVERIFY2(text.contains(q(old.location)), qPrintable(text));
        }
        engine::DBEngine &dbEngine = engine::DBEngine::instance();
        dbEngine.setLocation(old.location);
        const testsupport::IntakeSample sample = testsupport::intakeSample("vendedor", "Ana");
        int refused = 0;
        try {
            intake::storeClientWithProperty(dbEngine, sample.client, sample.property);
        } catch (const engine::EngineError &e) {
            refused = e.number();
        }
        dbEngine.releaseKeptConnection();
        dbEngine.setLocation("bd1");
        QCOMPARE(refused, engine::err::kWrongVersion);
        QCOMPARE(old.contents(), before);
    }

    // On a server, the step also takes from the desks' roles what this version's mesas.sql no longer
    // gives them, and gives them what it adds.
    void desksLoseWhatTheyNoLongerHave() {
        if (!TempDatabase::onServer())
            QSKIP("about a server's roles");
        const VersionTwo old;
        const std::string role = "mesas_" + std::to_string(QCoreApplication::applicationPid());
        // What version 2's mesas.sql granted on the tables concerned.
        old.run("CREATE ROLE " + role + "; GRANT SELECT, UPDATE ON \"recuentos\" TO " + role +
                "; GRANT SELECT ON \"esquema\" TO " + role);
        const auto upgraded = testsupport::runDbTool({QStringLiteral("upgrade"), q(old.location)});
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.out + upgraded.err));
        const auto server = engine::PostgresConnection::connect(old.location);
        engine::Statement rights(
            *server,
            "SELECT has_table_privilege(?1, 'recuentos', 'UPDATE')::int, "
            "has_table_privilege(?1, 'recuentos', 'SELECT')::int, "
            "has_table_privilege(?1, 'claves', 'SELECT')::int, "
            "has_table_privilege(?1, 'claves', 'INSERT')::int, "
            "has_sequence_privilege(?1, pg_get_serial_sequence('clientes', 'NumeroCliente'), 'SELECT')::int, "
            "has_sequence_privilege(?1, pg_get_serial_sequence('clientes', 'NumeroCliente'), 'UPDATE')::int, "
            "has_function_privilege(?1, 'recontar_colas()', 'EXECUTE')::int");
        rights.bind(1, role);
        QVERIFY(rights.step());
        QStringList got;
        for (int i = 0; i < rights.columnCount(); ++i)
            got << testsupport::typedText(rights.column(i));
        server->execute("DROP OWNED BY " + role + "; DROP ROLE " + role);
        // Version 3 let the desks read the codes' hashes; since version 5 only the server reads them.
        QCOMPARE(got.join(' '), QStringLiteral("i:0 i:1 i:0 i:0 i:1 i:0 i:0"));
    }

    // A database one step behind (version 3, of those kept) is brought up with the steps after its
    // own only, to whatever this program's version is, everything as it was.
    void upgradeFromVersionThree() {
        const VersionTwo old;
        runStep(old, 3);
        const QStringList before = old.contents();
        const auto upgraded = testsupport::runDbTool({QStringLiteral("upgrade"), upgradeTarget(old)});
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.out + upgraded.err));
        QVERIFY2(upgraded.out.contains(
                     QStringLiteral("de la versión 3 a la %1 del esquema").arg(engine::kSchemaVersion)),
                 qPrintable(upgraded.out));
        QVERIFY2(upgraded.out.contains(QStringLiteral("Resultado: correcta")), qPrintable(upgraded.out));
        QCOMPARE(old.contents(), before);
        if (!TempDatabase::onServer())
            QVERIFY(QFile::exists(q(old.location) + ".v3.bak"));
    }

    // An upgrade killed during its copy of the old version leaves no copy under that name, and the
    // next upgrade makes it and upgrades; a second copy never overwrites the first.
    void upgradeKilledDuringItsCopyIsRetried() {
        if (TempDatabase::onServer())
            QSKIP("a file's copy");
        const VersionTwo old;
        const QStringList before = old.contents();
        const QString file = q(old.location);
        const qint64 limitKb = std::max<qint64>(1, QFileInfo(file).size() / 2 / 1024);
        const auto killed =
            shell(QStringLiteral("ulimit -f %1; exec \"$TOOL\" upgrade \"$1\"").arg(limitKb), {file});
        QVERIFY2(killed.exitCode != 0, qPrintable(killed.out + killed.err));
        QVERIFY(!QFile::exists(file + ".v2.bak"));
        QCOMPARE(old.contents(), before);

        const auto again = testsupport::runDbTool({QStringLiteral("upgrade"), file});
        QVERIFY2(again.exitCode == 0, qPrintable(again.out + again.err));
        QCOMPARE(VersionTwo::contentsOf(old.location + ".v2.bak"), before);
        QCOMPARE(QDir(QFileInfo(file).path()).entryList({QStringLiteral("*.parcial-*")}, QDir::Files),
                 QStringList());
    }

    // A program that has the file open: upgrade refuses and changes nothing, no copy either.
    void upgradeRefusedWhileTheFileIsOpen() {
        if (TempDatabase::onServer())
            QSKIP("a file's locks");
        const VersionTwo old;
        const QStringList before = old.contents();
        QProcess holder;
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(QCoreApplication::applicationDirPath() + QStringLiteral("/lock_holder"),
                     {q(old.location), QStringLiteral("idle")});
        QVERIFY(holder.waitForReadyRead(30000));
        const auto refused = testsupport::runDbTool({QStringLiteral("upgrade"), q(old.location)});
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("está abierto en otro programa")),
                 qPrintable(refused.err));
        QCOMPARE(old.contents(), before);
        QVERIFY(!QFile::exists(q(old.location) + ".v2.bak"));
    }

    // What upgrade cannot bring up to date is refused and left as it was, with no copy taken.
    void upgradeRefuses_data() {
        QTest::addColumn<QString>("change"); // on the file, then on a server
        QTest::addColumn<QString>("says");
        QTest::newRow("newer version") << QStringLiteral("PRAGMA user_version = %1;"
                                                         "|UPDATE \"esquema\" SET \"version\" = %1")
                                              .arg(engine::kSchemaVersion + 1)
                                       << QStringLiteral("más nueva");
        QTest::newRow("version no step starts from")
            << "PRAGMA user_version = 1;|UPDATE \"esquema\" SET \"version\" = 1"
            << "no sabe actualizar";
        QTest::newRow("another program's database")
            << "PRAGMA application_id = 7;|UPDATE \"esquema\" SET \"aplicacion\" = 7"
            << "no es una base de datos de la agencia";
        QTest::newRow("no identity at all") << "PRAGMA application_id = 0;|DROP TABLE \"esquema\""
                                            << "no es una base de datos de la agencia";
    }
    void upgradeRefuses() {
        QFETCH(QString, change);
        QFETCH(QString, says);
        const VersionTwo old;
        old.run(change.split('|')[TempDatabase::onServer() ? 1 : 0].toStdString());
        const QStringList before = old.contents();

        const auto refused = testsupport::runDbTool({QStringLiteral("upgrade"), upgradeTarget(old)});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(says), qPrintable(refused.err));
        QCOMPARE(old.contents(), before);
        QVERIFY(!QFile::exists(q(old.location) + ".v2.bak"));
    }
};

QTEST_GUILESS_MAIN(TestUpgrade)
#include "test_upgrade.moc"
