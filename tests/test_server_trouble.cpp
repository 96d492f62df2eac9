// A database server in trouble: down, restarted under an open screen, refusing the login, holding a lock.
// Each case gets a clear Spanish message naming the server within the connect timeout, pending edits stay
// on the screen, and the next action reconnects. The run has a server of its own, which it stops.
#include <libpq-fe.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "app/access_codes.h"
#include "data/check_database.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/records/dynaset.h"
#include "engine/statement.h"
#include "intake/client_intake_store.h"
#include "review/review_screen.h"
#include "support/forms_fixture.h"
#include "support/intake_sample.h"
#include "support/private_server.h"
#include "support/program_run.h"
#include "support/queue_sources.h"
#include "support/review_fixture.h"
#include "support/temp_database.h"
#include "toolkit/bound_controls.h"
#include "toolkit/data_bar.h"
#include "toolkit/field_text.h"

using review::ReviewScreen;
using testsupport::ReviewFixture;

namespace {

// An action that fails because of the server must say so well before a person gives up waiting.
constexpr qint64 kPatienceMs = 15000;

// What opening `location` throws: its number and text (0 and "" when it opens).
std::pair<int, QString> openError(const std::string &location) {
    try {
        engine::Database::open(location);
        return {0, QString()};
    } catch (const engine::EngineError &e) {
        return {e.number(), QString::fromStdString(e.text())};
    }
}

} // namespace

class TestServerTrouble : public QObject {
    Q_OBJECT

    PrivateServer server_;

    // The server's connection string for a database other than the template.
    std::string serverFor(const std::string &database) const { return server_.conninfoFor(database); }

    // Plain SQL on another connection, as another program would send it.
    static void sendAside(const std::string &conninfo, const std::string &sql) {
        PGconn *conn = PQconnectdb(conninfo.c_str());
        PQclear(PQexec(conn, sql.c_str()));
        PQfinish(conn);
    }

private slots:
    void initTestCase() {
        // Every TempDatabase of this run lives on this server.
        QVERIFY(server_.start("bzst"));
        QVERIFY(TempDatabase::onServer());
    }
    void cleanupTestCase() { server_.run("stop"); }

    // The server goes down under an open screen with an edit pending, and comes back.
    void restartUnderAnOpenScreen() {
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        const QString key = s.ui().text(0)->text();
        s.ui().text(8)->setText(QStringLiteral("41")); // Edad, not yet written
        QVERIFY(server_.run("halt"));

        QElapsedTimer took;
        took.start();
        testsupport::pressBarButton(s, "Siguiente");
        QVERIFY2(took.elapsed() < kPatienceMs, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(f.runtime->shownMessages().size(), size_t{1});
        const QString message = f.lastMessage();
        QVERIFY2(message.contains(QStringLiteral("No se puede conectar con el servidor de base de datos")),
                 qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("@") + server_.folder()),
                 qPrintable(message)); // names the server
        QVERIFY(!f.runtime->busy());
        // Nothing the user typed is lost, and the screen stays on its entry.
        QCOMPARE(s.ui().text(8)->text(), QStringLiteral("41"));
        QCOMPARE(s.ui().text(0)->text(), key);
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: 1"));

        QVERIFY(server_.run("resume"));
        testsupport::pressBarButton(s,
                                    "Siguiente"); // the next action reconnects, writes the edit and moves on
        QVERIFY2(f.runtime->shownMessages().size() == 1, qPrintable(f.lastMessage()));
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: 2"));
        QCOMPARE(f.text("SELECT Edad FROM clientes WHERE NumeroCliente=" + key.toStdString()),
                 QStringLiteral("41"));
    }

    // What opening refuses, by the server's answer.
    void openRefuses_data() {
        QTest::addColumn<QString>("location"); // %s: this run's socket folder
        QTest::addColumn<QString>("setUp");    // SQL run on the maintenance database first
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown role") << "host=%s user=nadie dbname=postgres"
                                      << "" << engine::err::kLoginRefused << "no admite el acceso";
        QTest::newRow("no such database") << "host=%s user=brezo dbname=nada"
                                          << "" << engine::err::kFileNotFound << "nada@";
        QTest::newRow("not the agency's") << "host=%s user=brezo dbname=vacia"
                                          << "CREATE DATABASE vacia" << engine::err::kNotADatabase
                                          << "no es una base de datos de la agencia";
        QTest::newRow("other schema version")
            << "host=%s user=brezo dbname=antigua"
            << "CREATE DATABASE antigua TEMPLATE plantilla" << engine::err::kWrongVersion << "versión 99";
        QTest::newRow("no server at the place")
            << "host=/tmp/bzst-ninguno user=brezo dbname=x"
            << "" << engine::err::kServerUnavailable << "x@/tmp/bzst-ninguno";
        QTest::newRow("password in the string") << "host=%s user=brezo password=secreta dbname=postgres"
                                                << "" << engine::err::kReadOnly << "~/.pgpass";
        QTest::newRow("unreadable string") << "host=%s dbname='sin cerrar"
                                           << "" << engine::err::kFileNotFound << "no es válida";
    }
    void openRefuses() {
        QFETCH(QString, location);
        QFETCH(QString, setUp);
        QFETCH(int, error);
        QFETCH(QString, says);
        if (!setUp.isEmpty()) {
            sendAside(serverFor("postgres"), setUp.toStdString());
            if (setUp.contains(QStringLiteral("antigua")))
                sendAside(serverFor("antigua"), "UPDATE esquema SET version = 99");
        }
        QElapsedTimer took;
        took.start();
        const auto [number, text] =
            openError(location.replace(QStringLiteral("%s"), server_.folder()).toStdString());
        QVERIFY2(took.elapsed() < kPatienceMs, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(number, error);
        QVERIFY2(text.contains(says), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("secreta")), qPrintable(text)); // never shows a password
    }

    // The desks' role, as the README sets it up: an intake goes through, the schema stays the owner's.
    void deskRoleWritesDataButNotTheSchema() {
        // One statement at a time: CREATE DATABASE runs outside any transaction.
        for (const char *setUp : {"CREATE DATABASE agencia TEMPLATE plantilla", "CREATE ROLE mesas",
                                  "CREATE ROLE ana LOGIN IN ROLE mesas"})
            sendAside(serverFor("postgres"), setUp);
        QProcess psql;
        psql.start(QStringLiteral("psql"),
                   {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                    QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-v"), QStringLiteral("rol=mesas"),
                    QStringLiteral("-v"), QStringLiteral("base=agencia"), QStringLiteral("-f"),
                    qEnvironmentVariable("BREZO_SOURCE_DIR") + "/packaging/postgres/mesas.sql",
                    QString::fromStdString(serverFor("agencia"))});
        QVERIFY(psql.waitForFinished(60000));
        QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());

        std::string desk = serverFor("agencia");
        desk.replace(desk.find("user=brezo"), 10, "user=ana");
        engine::DBEngine &dbEngine = engine::DBEngine::instance();
        dbEngine.setLocation(desk);
        const testsupport::IntakeSample sample = testsupport::intakeSample("vendedor", "Ana");
        QVERIFY(intake::storeClientWithProperty(dbEngine, sample.client, sample.property) > 0);
        dbEngine.releaseKeptConnection();
        dbEngine.setLocation("bd1");

        const auto db = engine::Database::open(desk);
        for (const char *change :
             {"CREATE TABLE otra (a integer)", "ALTER TABLE clientes ADD COLUMN z integer",
              "DROP VIEW \"ClientesPendientes\"", "TRUNCATE clientes", "UPDATE esquema SET version = 3",
              // What every desk's screens trust: the queues' kept lengths, the counters, the rules
              // that keep them, the access codes.
              "UPDATE recuentos SET filas = 100000000", "UPDATE recuentos SET vista = 'otra'",
              "INSERT INTO recuentos VALUES ('otra', 1)", "DELETE FROM recuentos",
              "CREATE TEMP TABLE recuentos (vista varchar(40), filas bigint)",
              "SELECT setval(pg_get_serial_sequence('clientes', 'NumeroCliente'), 1)",
              "SELECT nextval(pg_get_serial_sequence('clientes', 'NumeroCliente'))",
              "ALTER TABLE recuentos ADD COLUMN z integer", "DROP TABLE recuentos", "TRUNCATE recuentos",
              "ALTER FUNCTION clientes_reglas() SECURITY INVOKER", "SELECT recontar_colas()",
              "INSERT INTO claves VALUES ('directivo', 'x')", "UPDATE claves SET hash = 'x'"}) {
            int number = 0;
            try {
                db->connection().execute(change);
            } catch (const engine::EngineError &e) {
                number = e.number();
            }
            QVERIFY2(number == engine::err::kReadOnly, change);
        }

        // After every attempt, a desk's intake is counted, and each queue it opens has its true length.
        dbEngine.setLocation(desk);
        QVERIFY(intake::storeClientWithProperty(dbEngine, sample.client, sample.property) > 0);
        dbEngine.releaseKeptConnection();
        dbEngine.setLocation("bd1");
        const auto owner = engine::Database::open(serverFor("agencia"));
        for (const engine::RecordSource *queue :
             {&testsupport::sources::kClientesPendientes, &testsupport::sources::kContratosPendientes,
              &testsupport::sources::kServicio, &testsupport::sources::kTasacion,
              &testsupport::sources::kModificados}) {
            engine::Statement counted(*owner, "SELECT count(*) FROM \"" + queue->countedAs() + "\"");
            QVERIFY(counted.step());
            QCOMPARE(engine::Dynaset(db, *queue).recordCount(), counted.columnKey(0, -1));
        }

        // The desk's check and the owner's see the same sound database.
        const data::CheckReport deskCheck = data::checkServerDatabase(desk);
        const data::CheckReport ownerCheck = data::checkServerDatabase(serverFor("agencia"));
        const auto said = [](const data::CheckReport &report) {
            QStringList lines;
            for (const std::string &line : report.lines)
                lines << QString::fromStdString(line);
            return lines.join('\n');
        };
        QVERIFY2(ownerCheck.ok, qPrintable(said(ownerCheck)));
        QCOMPARE(said(deskCheck), said(ownerCheck));
        QCOMPARE(deskCheck.ok, ownerCheck.ok);
        // A role that may not read the counters is told which went unchecked, not given a false error.
        sendAside(serverFor("agencia"), "REVOKE SELECT ON ALL SEQUENCES IN SCHEMA public FROM mesas");
        const data::CheckReport unread = data::checkServerDatabase(desk);
        QVERIFY2(unread.ok, qPrintable(said(unread)));
        QVERIFY2(
            said(unread).contains(QStringLiteral("Contadores sin comprobar (NumeroCliente, NumeroPropiedad, "
                                                 "NumeroContrato)")),
            qPrintable(said(unread)));
    }

    // A desk cannot choose a counter's number, not even with OVERRIDING SYSTEM VALUE: refused as the
    // counter's rule, and the next store after it gets its number as usual (none was taken ahead of it).
    void deskCannotChooseAKey_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("chosen"); // "next": the number the counter would give next
        for (const char *table : {"clientes", "propiedades", "contratos"}) {
            const char *key = std::string(table) == "clientes"      ? "NumeroCliente"
                              : std::string(table) == "propiedades" ? "NumeroPropiedad"
                                                                    : "NumeroContrato";
            QTest::addRow("%s, the counter's next number", table) << table << key << "next";
            QTest::addRow("%s, a number far ahead", table) << table << key << "1000000";
        }
    }
    void deskCannotChooseAKey() {
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QString, chosen);
        static int made = 0;
        const std::string name = "elegida" + std::to_string(++made);
        for (const std::string &setUp :
             {"CREATE DATABASE " + name + " TEMPLATE plantilla", std::string("CREATE ROLE mesas"),
              std::string("CREATE ROLE ana LOGIN IN ROLE mesas")})
            sendAside(serverFor("postgres"), setUp);
        QProcess psql;
        psql.start(QStringLiteral("psql"),
                   {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-v", "rol=mesas", "-v",
                    QString::fromStdString("base=" + name), "-f",
                    qEnvironmentVariable("BREZO_SOURCE_DIR") + "/packaging/postgres/mesas.sql",
                    QString::fromStdString(serverFor(name))});
        QVERIFY(psql.waitForFinished(60000));
        QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());
        std::string deskString = serverFor(name);
        deskString.replace(deskString.find("user=brezo"), 10, "user=ana");
        const auto desk = engine::Database::open(deskString);
        desk->run("INSERT INTO \"clientes\" (\"Nombre\") VALUES ('Primero')");
        const std::string client = std::to_string(
            std::get<std::int64_t>(*desk->queryValue("SELECT max(\"NumeroCliente\") FROM \"clientes\"")));
        const std::string into = "INSERT INTO \"" + table.toStdString() + "\" (" +
                                 (table == QLatin1String("clientes") ? "\"Nombre\"" : "\"NumeroCliente\"");
        const std::string values = table == QLatin1String("clientes") ? "'Elegido'" : client;
        const auto last = [&] {
            return std::get<std::int64_t>(*desk->queryValue("SELECT coalesce(max(\"" + key.toStdString() +
                                                            "\"), 0) FROM \"" + table.toStdString() + "\""));
        };
        const std::int64_t before = last();
        const std::string number =
            chosen == QLatin1String("next") ? std::to_string(before + 1) : chosen.toStdString();
        QString said;
        try {
            desk->run(into + ", \"" + key.toStdString() + "\") OVERRIDING SYSTEM VALUE VALUES (" + values +
                      ", " + number + ")");
        } catch (const engine::EngineError &e) {
            QCOMPARE(e.number(), engine::err::kConstraint);
            said = QString::fromStdString(e.text());
        }
        QVERIFY2(said.contains(QStringLiteral("'%1' es un contador").arg(key)), qPrintable(said));
        QCOMPARE(last(), before);
        // The next store as a desk makes it: no number ahead of the counter stands in its way.
        QCOMPARE(desk->run(into + ") VALUES (" + values + ")"), std::int64_t{1});
        QVERIFY(last() > before);
    }

    // brezo98-admin set-database stores a server only once it has opened it, and never a password.
    void adminStoresOnlyAWorkingServer() {
        QTemporaryDir config;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        const auto admin = [&](const QString &target, const QString &libraryPath = QString()) {
            QProcess process;
            QProcessEnvironment run = env;
            if (!libraryPath.isEmpty())
                run.insert(QStringLiteral("LD_LIBRARY_PATH"), libraryPath);
            process.setProcessEnvironment(run);
            process.start(qEnvironmentVariable("BREZO_BUILD_DIR") + "/brezo98-admin",
                          {QStringLiteral("set-database"), target});
            process.waitForFinished(60000);
            return std::make_pair(process.exitCode(), QString::fromUtf8(process.readAllStandardError()));
        };
        const auto stored = [&] {
            QFile file(config.filePath(QStringLiteral("Inmobiliaria BREZO/Brezo98.conf")));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        const QString good = QString::fromStdString(serverFor("plantilla"));
        const QString refusedTargets[] = {
            good + QStringLiteral(" password=secreta"),
            QString(good).replace(QStringLiteral("user=brezo"), QStringLiteral("user=nadie")),
            QStringLiteral("bd1.mdb")};
        for (const QString &target : refusedTargets) {
            const auto [status, said] = admin(target);
            QVERIFY2(status != 0, qPrintable(target));
            QVERIFY2(!said.contains(QStringLiteral("secreta")), qPrintable(said));
            QVERIFY2(!stored().contains(QStringLiteral("servidor")), qPrintable(stored()));
        }
        // An installed libpq too old to use: said in Spanish, nothing stored, no crash.
        const auto [oldStatus, oldSaid] = admin(good, QStringLiteral(BREZO_OLD_LIBPQ_DIR));
        QCOMPARE(oldStatus, 1);
        QVERIFY2(oldSaid.contains(QStringLiteral("libpq.so.5")) &&
                     oldSaid.contains(QStringLiteral("antigua")),
                 qPrintable(oldSaid));
        QVERIFY2(!stored().contains(QStringLiteral("servidor")), qPrintable(stored()));

        QCOMPARE(admin(good).first, 0);
        QVERIFY2(stored().contains(good), qPrintable(stored()));
        QCOMPARE(admin(QStringLiteral("--file")).first, 0);
        QVERIFY2(!stored().contains(QStringLiteral("servidor")), qPrintable(stored()));
    }

    // The access codes of a server: set once with the owner's connection, used by every desk of it, and
    // beyond the desks' reach, whether through brezo98-admin or psql as the desks' role.
    void codesSharedByEveryDesk() {
        for (const char *setUp : {"CREATE DATABASE claves_agencia TEMPLATE plantilla", "CREATE ROLE mesas",
                                  "CREATE ROLE ana LOGIN IN ROLE mesas"})
            sendAside(serverFor("postgres"), setUp);
        const QString owner = QString::fromStdString(serverFor("claves_agencia"));
        const auto psql = [&](const QString &connection, const QStringList &args) {
            QProcess process;
            process.start(QStringLiteral("psql"),
                          QStringList{"-X", "-q", "-v", "ON_ERROR_STOP=1"} + args + QStringList{connection});
            process.waitForFinished(60000);
            return std::make_pair(process.exitCode(), QString::fromUtf8(process.readAllStandardError()));
        };
        const auto rights =
            psql(owner, {"-v", "rol=mesas", "-v", "base=claves_agencia", "-f",
                         qEnvironmentVariable("BREZO_SOURCE_DIR") + "/packaging/postgres/mesas.sql"});
        QVERIFY2(rights.first == 0, qPrintable(rights.second));
        const QString desk = QString(owner).replace(QStringLiteral("user=brezo"), QStringLiteral("user=ana"));

        if (const QString why = testsupport::systemFolderUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir config;
        QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("xdg"))));
        QString said;
        const auto admin = [&](const QStringList &args, const QByteArray &input = {}) {
            QProcess process;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
            process.setProcessEnvironment(env);
            // Nor this computer's system-wide codes, which would stand in for the desk's own.
            testsupport::startWithSystemFolder(process, config.filePath(QStringLiteral("xdg")),
                                               qEnvironmentVariable("BREZO_BUILD_DIR") + "/brezo98-admin",
                                               args);
            process.write(input);
            process.closeWriteChannel();
            process.waitForFinished(60000);
            said += QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
            return process.exitCode();
        };
        QVERIFY2(admin({"set-code", "directivo", owner}, "Dir-1") == 0, qPrintable(said));
        QCOMPARE(admin({"set-code", "administrador", owner}, "Adm-1"), 0);

        // A desk: its own codes are not those of the server, which it reads and cannot write.
        QCOMPARE(admin({"set-code", "directivo"}, "local"), 0);
        QCOMPARE(admin({"set-database", desk}), 0);
        QCOMPARE(admin({"has-codes"}), 0);
        said.clear();
        QCOMPARE(admin({"show"}), 0);
        QVERIFY2(said.contains(QStringLiteral("las del servidor claves_agencia@")) &&
                     said.contains(QStringLiteral("no se usan")) && !said.contains(QStringLiteral("$argon2")),
                 qPrintable(said));
        QCOMPARE(admin({"set-code", "administrador"}, "Dir-1\nOtra-2\n"), 1);
        QCOMPARE(admin({"set-code", "administrador", desk}, "Dir-1\nOtra-2\n"), 1);
        // Nor can it read the hashes to test codes offline: the server checks a typed code for it.
        for (const char *change :
             {"SELECT hash FROM claves", "SELECT count(*) FROM claves", "UPDATE claves SET hash = 'x'",
              "DELETE FROM claves",
              "INSERT INTO claves VALUES ('directivo', 'x') ON CONFLICT (nivel) DO UPDATE "
              "SET hash = 'x'",
              "TRUNCATE claves"}) {
            const auto [status, error] = psql(desk, {"-c", QString::fromLatin1(change)});
            QVERIFY2(status != 0 && error.contains(QStringLiteral("permission denied")), change);
        }
        const auto [checked, checkError] =
            psql(desk, {"-A", "-t", "-c", "SELECT clave_correcta('directivo', 'Dir-1')"});
        QVERIFY2(checked == 0, qPrintable(checkError));
        const auto hashes = engine::Database::open(owner.toStdString());
        QCOMPARE(std::get<std::int64_t>(
                     *hashes->queryValue("SELECT count(*) FROM claves WHERE hash LIKE '$2a$10$%'")),
                 std::int64_t{2}); // bcrypt, hashed by the server itself
        const app::AccessCodes codes(desk.toStdString());
        QCOMPARE(codes.place(), app::CodePlace::Server);
        QVERIFY(codes.matches(app::AccessLevel::Director, "Dir-1"));
        QVERIFY(codes.matches(app::AccessLevel::Administrator, "Adm-1"));
        QVERIFY(!codes.matches(app::AccessLevel::Director, "local"));

        // The owner changes one with the director's code, not without it; every desk sees the new one.
        QCOMPARE(admin({"set-code", "administrador", owner}, "Adm-1\nOtra-2\n"), 1);
        QCOMPARE(admin({"set-code", "administrador", owner}, "Dir-1\nOtra-2\n"), 0);
        QVERIFY(codes.matches(app::AccessLevel::Administrator, "Otra-2"));
        QVERIFY(!said.contains(QStringLiteral("Otra-2")) && !said.contains(QStringLiteral("Dir-1")));
        engine::DBEngine::instance().releaseKeptConnection();
    }

    // A row another desk holds: after the lock timeout the engine's "locked", and the row is untouched.
    void rowHeldByAnotherDesk() {
        TempDatabase db(TempDatabase::Contents::Demo);
        PGconn *holder = PQconnectdb(db.pathStd().c_str());
        PQclear(
            PQexec(holder, "BEGIN; UPDATE clientes SET \"Nombre\" = 'retenido' WHERE \"NumeroCliente\" = 1"));
        int number = 0;
        try {
            db.exec("UPDATE clientes SET Nombre = 'otro' WHERE NumeroCliente = 1");
        } catch (const engine::EngineError &e) {
            number = e.number();
            QVERIFY2(QString::fromStdString(e.text()).contains(QStringLiteral("bloqueada por otro usuario")),
                     e.what());
        }
        QCOMPARE(number, engine::err::kLocked);
        PQclear(PQexec(holder, "ROLLBACK"));
        PQfinish(holder);
        QVERIFY(db.scalar("SELECT Nombre FROM clientes WHERE NumeroCliente = 1") !=
                engine::Value(std::string("otro")));
    }
};

QTEST_MAIN(TestServerTrouble)
#include "test_server_trouble.moc"
