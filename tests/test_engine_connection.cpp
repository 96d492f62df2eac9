// The engine keeps its last connection between button presses, but never past the file it opened; and a
// server across a network is reached with verified TLS unless the administrator wrote otherwise. On a
// server (the _server run) the tests about the file's own fate are skipped.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/connection.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/postgres/connection_string.h"
#include "support/temp_database.h"

class TestEngineConnection : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function: the engine is one shared instance, so its kept connection
    // and location would otherwise carry from one test into the next.
    void cleanup() { engine::DBEngine::instance().releaseKeptConnection(); }

    void sameFileSameConnection() {
        TempDatabase file;
        auto &dbEngine = engine::DBEngine::instance();
        dbEngine.setLocation(file.pathStd());
        // Opening once leaves a kept connection behind, and the next call is the one under test.
        const auto first = dbEngine.openDatabase("bd1");
        // The name with and without the .mdb ending must give back the very same Database object,
        // not just an equal one, as long as the file at the location has not changed.
        QCOMPARE(dbEngine.openDatabase("bd1.mdb").get(), first.get());
    }

    // What a location names decides the backend once; the opened database answers the same.
    void backendOfALocation_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("server");
        QTest::newRow("file") << "bd1.mdb" << false;
        QTest::newRow("path") << "/home/agencia/datos/bd1.mdb" << false;
        // Starts with a scheme word but has neither "://" nor keyword=value, so it must stay a
        // file.
        QTest::newRow("file named like a scheme") << "postgresql.mdb" << false;
        QTest::newRow("keywords") << "host=servidor dbname=brezo" << true;
        QTest::newRow("service") << "service=brezo" << true;
        QTest::newRow("postgresql URI") << "postgresql://servidor/brezo" << true;
        QTest::newRow("postgres URI") << "postgres://servidor/brezo" << true;
    }
    void backendOfALocation() {
        QFETCH(QString, location);
        QFETCH(bool, server);
        // Decided from the text alone: nothing is opened, so the server rows need no server.
        QCOMPARE(engine::backendOf(location.toStdString()),
                 server ? engine::Backend::postgresServer : engine::Backend::sqliteFile);
    }

    void openedDatabaseAnswersItsBackend() {
        TempDatabase database;
        const auto db = database.open();
        // onServer tells which run this is, so the same check holds for whichever backend the
        // temporary database was made on.
        QCOMPARE(db->backend(),
                 TempDatabase::onServer() ? engine::Backend::postgresServer : engine::Backend::sqliteFile);
        // A further connection opened from an open one keeps that one's backend.
        QCOMPARE(db->connection().openAnother()->backend(), db->backend());
    }

    void replacedFileOpensAfresh() {
        // Replacing or deleting the file under an open connection only means something when the
        // database is a file.
        SKIP_ON_SERVER();
        TempDatabase file, other;
        auto &dbEngine = engine::DBEngine::instance();
        dbEngine.setLocation(file.pathStd());
        // Only the address is kept, as no owning handle, so it can later show whether the engine
        // handed back the same object or a new one.
        const engine::Database *first = dbEngine.openDatabase("bd1").get();
        // The other file gets a row, so that after the copy the one row in clientes shows that the
        // copied contents are what the path now holds.
        other.exec("INSERT INTO clientes(Nombre) VALUES ('Otra base')");
        // Same path, different file: the kept connection must not be reused for it.
        QVERIFY(QFile::remove(file.path()));
        QVERIFY(QFile::copy(other.path(), file.path()));
        const auto second = dbEngine.openDatabase("bd1");
        // A different object means the engine opened the new file instead of reusing its kept
        // connection.
        QVERIFY(second.get() != first);
        QCOMPARE(file.count("clientes"), std::int64_t(1));
    }

    void deletedFileIsReportedMissing() {
        SKIP_ON_SERVER();
        TempDatabase file;
        auto &dbEngine = engine::DBEngine::instance();
        dbEngine.setLocation(file.pathStd());
        // Leaves a kept connection, so the second call shows that a connection kept from before
        // does not hide the deletion.
        dbEngine.openDatabase("bd1");
        QVERIFY(QFile::remove(file.path()));
        try {
            dbEngine.openDatabase("bd1");
            // Reached only if the second open returned normally instead of throwing.
            QFAIL("a deleted file opened");
        } catch (const engine::EngineError &e) {
            QCOMPARE(e.number(), engine::err::kFileNotFound);
        }
    }

    // Decided on the options libpq parses, with a service file's and the environment's under them: no
    // network needed. Unset sslmode across a network means verify-full; a weaker one written is kept.
    void serverLinkOfAString_data() {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("environment"); // NAME=value, or empty
        QTest::addColumn<int>("link");
        QTest::addColumn<QString>("sslmode");
        QTest::addColumn<bool>("addVerify");
        // The enum is cast to int so it can travel in a QTest data column and be compared in the
        // test function.
        const int local = int(engine::ServerLink::Local), verified = int(engine::ServerLink::VerifiedTls),
                  unverified = int(engine::ServerLink::Unverified);
        // No sslmode written and a remote host: verify-full is chosen, and addVerify says it has
        // to be added to the string because it is not there.
        QTest::newRow("remote host") << "host=servidor.agencia dbname=brezo"
                                     << "" << verified << "verify-full" << true;
        QTest::newRow("remote URI") << "postgresql://servidor/brezo"
                                    << "" << verified << "verify-full" << true;
        QTest::newRow("remote address") << "hostaddr=192.168.1.5 dbname=brezo"
                                        << "" << verified << "verify-full" << true;
        // hostaddr decides where the connection goes, so a loopback name in host does not make it
        // local.
        QTest::newRow("loopback name, remote address") << "host=localhost hostaddr=192.168.1.5"
                                                       << "" << verified << "verify-full" << true;
        // One remote host among several is enough for the whole string to need verified TLS.
        QTest::newRow("one of two hosts remote") << "host=localhost,servidor"
                                                 << "" << verified << "verify-full" << true;
        // An sslmode written by the administrator is kept even though it does not verify, and
        // nothing is added.
        QTest::newRow("require written") << "host=servidor sslmode=require"
                                         << "" << unverified << "require" << false;
        QTest::newRow("disable in a URI") << "postgresql://servidor/brezo?sslmode=disable"
                                          << "" << unverified << "disable" << false;
        // Already verify-full, so the link is verified but addVerify is false: there is nothing to
        // add.
        QTest::newRow("verify-full written") << "host=servidor sslmode=verify-full"
                                             << "" << verified << "verify-full" << false;
        // A host beginning with a slash names a socket folder, so no network and no sslmode.
        QTest::newRow("socket folder") << "host=/var/run/postgresql dbname=brezo"
                                       << "" << local << "" << false;
        // No host and no PGHOST (the test unsets it) means local.
        QTest::newRow("no host") << "dbname=brezo"
                                 << "" << local << "" << false;
        QTest::newRow("localhost") << "host=localhost dbname=brezo"
                                   << "" << local << "" << false;
        QTest::newRow("IPv4 loopback") << "host=127.0.0.1"
                                       << "" << local << "" << false;
        QTest::newRow("IPv6 loopback URI") << "postgresql://[::1]:5433/brezo"
                                           << "" << local << "" << false;
        // The address wins over the name again, this time in the local direction.
        QTest::newRow("loopback address, remote name") << "host=servidor hostaddr=127.0.0.1"
                                                       << "" << local << "" << false;
        // The whole 127 range counts as loopback, not only 127.0.0.1.
        QTest::newRow("other loopback address") << "host=127.0.0.2"
                                                << "" << local << "" << false;
        // An IPv4 loopback address written in IPv6 form is still this computer.
        QTest::newRow("IPv4-mapped loopback") << "hostaddr=::ffff:127.0.0.1"
                                              << "" << local << "" << false;
        // Names are whatever the resolver says: only `localhost` itself is taken for this computer.
        QTest::newRow("name beginning 127.") << "host=127.agencia.example dbname=brezo"
                                             << "" << verified << "verify-full" << true;
        QTest::newRow("name beginning localhost") << "host=localhost.agencia.example dbname=brezo"
                                                  << "" << verified << "verify-full" << true;
        // Only the exact name localhost counts: localhostx is some other host.
        QTest::newRow("URI name beginning localhost") << "postgresql://localhostx/brezo"
                                                      << "" << verified << "verify-full" << true;
        // libpq expands a dbname that holds a connection string, so the nested string's host is
        // the one reached.
        QTest::newRow("nested string's remote host") << "dbname='host=servidor dbname=brezo'"
                                                     << "" << verified << "verify-full" << true;
        // The nested URI's host replaces the socket folder written before it.
        QTest::newRow("nested URI's remote host") << "host=/tmp dbname=postgresql://servidor/brezo"
                                                  << "" << verified << "verify-full" << true;
        // The nested string points at a socket folder, so the whole stays local.
        QTest::newRow("nested string on a socket") << "dbname='host=/tmp dbname=brezo'"
                                                   << "" << local << "" << false;
        // PGHOST supplies the host that the string leaves out.
        QTest::newRow("host from PGHOST") << "dbname=brezo"
                                          << "PGHOST=servidor" << verified << "verify-full" << true;
        // An sslmode from the environment counts as written, and is kept as it stands.
        QTest::newRow("sslmode from PGSSLMODE") << "host=servidor"
                                                << "PGSSLMODE=prefer" << unverified << "prefer" << false;
        // Service lejos in the file written below has a remote host and no sslmode.
        QTest::newRow("service without sslmode") << "service=lejos"
                                                 << "" << verified << "verify-full" << true;
        // lejos_claro writes sslmode=disable, which is kept.
        QTest::newRow("service with sslmode") << "service=lejos_claro"
                                              << "" << unverified << "disable" << false;
        // aqui's host is a socket folder.
        QTest::newRow("service on a socket") << "service=aqui"
                                             << "" << local << "" << false;
        // The string's own host overrides the one in the service.
        QTest::newRow("string's host over the service's") << "service=lejos host=/tmp"
                                                          << "" << local << "" << false;
        // PGSERVICE picks the service when the string names none.
        QTest::newRow("service from PGSERVICE") << "dbname=brezo"
                                                << "PGSERVICE=lejos" << verified << "verify-full" << true;
    }
    void serverLinkOfAString() {
        QFETCH(QString, connection);
        QFETCH(QString, environment);
        QFETCH(int, link);
        QFETCH(QString, sslmode);
        QFETCH(bool, addVerify);
        // The folder and the service file in it are removed when it leaves scope at the end of
        // each row.
        QTemporaryDir folder;
        QFile services(folder.filePath(QStringLiteral("servicios.conf")));
        QVERIFY(services.open(QIODevice::WriteOnly));
        // The comment line and the blank line between sections are part of what is parsed; three
        // sections, one per service named in the rows above.
        services.write(
            "# the agency's\n[lejos]\nhost=servidor.agencia\ndbname=brezo\n\n"
            "[lejos_claro]\nhost=servidor.agencia\nsslmode=disable\n[aqui]\nhost=/var/run/postgresql\n");
        services.close();
        // Cleared first so that settings on the machine running the tests cannot change a row's
        // outcome.
        for (const char *name : {"PGHOST", "PGHOSTADDR", "PGSSLMODE", "PGSERVICE"})
            qunsetenv(name);
        // Points libpq's service lookup at the file written above, for every row.
        qputenv("PGSERVICEFILE", services.fileName().toLocal8Bit());
        // A row's "NAME=value" is split at the first '='; section(…, 1) keeps everything after it,
        // even further '=' signs.
        if (!environment.isEmpty())
            qputenv(environment.section(QLatin1Char('='), 0, 0).toLatin1(),
                    environment.section(QLatin1Char('='), 1).toLatin1());
        const engine::ConnectionPlan plan = engine::planConnection(connection.toStdString());
        // Undone before comparing, because a failing QCOMPARE returns from the function and would
        // leave the variable set for the rows after it.
        if (!environment.isEmpty())
            qunsetenv(environment.section(QLatin1Char('='), 0, 0).toLatin1());
        qunsetenv("PGSERVICEFILE");
        QCOMPARE(int(plan.link), link);
        QCOMPARE(QString::fromStdString(plan.sslmode), sslmode);
        QCOMPARE(plan.addVerify, addVerify);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestEngineConnection)
#include "test_engine_connection.moc"
