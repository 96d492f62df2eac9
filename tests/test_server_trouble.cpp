// A database server in trouble: down, restarted under an open screen, refusing the login, holding a lock.
// Each case gets a clear Spanish message naming the server within the connect timeout, pending edits stay
// on the screen, and the next action reconnects. The run has a server of its own, which it stops.
#include <libpq-fe.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "engine/database.h"
#include "engine/engine_error.h"
#include "intake/client_intake_store.h"
#include "review/review_screen.h"
#include "support/forms_fixture.h"
#include "support/intake_sample.h"
#include "support/private_server.h"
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
              "DROP VIEW \"ClientesPendientes\"", "TRUNCATE clientes", "UPDATE esquema SET version = 3"}) {
            int number = 0;
            try {
                db->connection().execute(change);
            } catch (const engine::EngineError &e) {
                number = e.number();
            }
            QVERIFY2(number == engine::err::kReadOnly, change);
        }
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
