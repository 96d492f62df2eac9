// The programs' start before any window: --help and --version answer without a display, and a start
// with no display at all ends with one Spanish line and status 1, not with Qt's abort. The tools answer
// --help on standard output.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/start_options.h"

namespace {

QProcessEnvironment environmentWith(const QStringList &assignments) {
    QProcessEnvironment env;
    for (const QString &a : assignments)
        env.insert(a.section(QLatin1Char('='), 0, 0), a.section(QLatin1Char('='), 1));
    return env;
}

} // namespace

class TestProgramStart : public QObject {
    Q_OBJECT

    // The environment of this test with no display and no platform named.
    static QProcessEnvironment withoutDisplay() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        return env;
    }

private slots:
    void decision_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<int>("exitCode"); // -1: the program goes on to its windows
        QTest::addColumn<QString>("output");
        QTest::newRow("x11") << QStringList{} << QStringList{"DISPLAY=:0"} << -1 << QString();
        QTest::newRow("wayland") << QStringList{} << QStringList{"WAYLAND_DISPLAY=wayland-0"} << -1
                                 << QString();
        QTest::newRow("platform variable")
            << QStringList{} << QStringList{"QT_QPA_PLATFORM=offscreen"} << -1 << QString();
        QTest::newRow("platform option")
            << QStringList{"-platform", "offscreen"} << QStringList{} << -1 << QString();
        QTest::newRow("platform option, two dashes")
            << QStringList{"--platform", "offscreen"} << QStringList{} << -1 << QString();
        QTest::newRow("nothing") << QStringList{} << QStringList{} << 1 << QString();
        QTest::newRow("all empty") << QStringList{}
                                   << QStringList{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="} << 1
                                   << QString();
        QTest::newRow("other options") << QStringList{"-style", "fusion"} << QStringList{} << 1 << QString();
        QTest::newRow("version") << QStringList{"--version"} << QStringList{} << 0
                                 << QStringLiteral("Brezo98 1.0.5\n");
        QTest::newRow("version with a display") << QStringList{"--version"} << QStringList{"DISPLAY=:0"} << 0
                                                << QStringLiteral("Brezo98 1.0.5\n");
        QTest::newRow("help") << QStringList{"--help"} << QStringList{} << 0
                              << QStringLiteral("Uso: brezo98 ");
        QTest::newRow("short help, after another")
            << QStringList{"--version", "-h"} << QStringList{} << 0 << QStringLiteral("Uso: brezo98 ");
    }
    void decision() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, env);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        toolkit::AppSettings settings; // Brezo98 1.0.5
        const auto answer =
            app::answerBeforeWindows(QStringLiteral("brezo98"), settings, args, environmentWith(env));
        QCOMPARE(answer.has_value() ? answer->exitCode : -1, exitCode);
        if (!answer)
            return;
        QVERIFY2(answer->standardOutput.startsWith(output), qPrintable(answer->standardOutput));
        QCOMPARE(answer->standardError.isEmpty(), exitCode == 0);
        QVERIFY(answer->standardOutput.isEmpty() != (exitCode == 0));
    }

    void versionOfOtherSettings() {
        toolkit::AppSettings settings;
        settings.title = QStringLiteral("BREZO 98");
        settings.major = 10;
        settings.minor = 0;
        settings.revision = 12;
        QCOMPARE(app::versionLine(settings), QStringLiteral("BREZO 98 10.0.12"));
    }

    void helpNamesTheDatabase_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("shown");
        QTest::newRow("working folder") << "bd1"
                                        << "Base de datos: bd1.mdb en la carpeta desde la que se inicia.";
        QTest::newRow("fixed path") << "/srv/brezo/bd1.mdb"
                                    << "Base de datos: /srv/brezo/bd1.mdb.";
        QTest::newRow("fixed path, no extension") << "/srv/brezo/datos"
                                                  << "Base de datos: /srv/brezo/datos.mdb.";
        // A server: how it is reached, and of a refused string only why.
        QTest::newRow("server across a network")
            << "host=servidor.agencia dbname=brezo"
            << "Base de datos: el servidor PostgreSQL 'host=servidor.agencia dbname=brezo', con TLS "
               "verificado (brezo98-admin set-database).";
        QTest::newRow("server, weaker sslmode")
            << "host=servidor dbname=brezo sslmode=require"
            << "Base de datos: el servidor PostgreSQL 'host=servidor dbname=brezo sslmode=require', sin "
               "verificar el servidor (sslmode=require) (brezo98-admin set-database).";
        QTest::newRow("server on this computer")
            << "host=/var/run/postgresql dbname=brezo"
            << "Base de datos: el servidor PostgreSQL 'host=/var/run/postgresql dbname=brezo', en este "
               "ordenador (brezo98-admin set-database).";
        QTest::newRow("string with a password")
            << "postgresql://ana:Secreto-81@servidor/brezo"
            << "Base de datos: un servidor PostgreSQL que no se puede usar (La cadena de conexión lleva una "
               "contraseña (password); el programa no la guarda ni la muestra. Use ~/.pgpass, el acceso "
               "local (peer) o un certificado) (brezo98-admin set-database).";
    }
    void helpNamesTheDatabase() {
        QFETCH(QString, location);
        QFETCH(QString, shown);
        for (const char *name : {"PGHOST", "PGHOSTADDR", "PGSSLMODE", "PGSERVICE"})
            qunsetenv(name);
        toolkit::AppSettings settings;
        settings.databaseLocation = location;
        const auto answer =
            app::answerBeforeWindows(QStringLiteral("brezo98"), settings, {QStringLiteral("--help")}, {});
        QVERIFY(answer);
        QVERIFY2(answer->standardOutput.contains(shown + QLatin1Char('\n')),
                 qPrintable(answer->standardOutput));
    }

    // The built programs, started as a person would in a text console.
    void builtProgram_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output"); // standard output, or with status 1 the start of standard error
        QTest::newRow("brezo98 --version")
            << "brezo98" << QStringList{"--version"} << 0 << BREZO98_VERSION_LINE "\n";
        QTest::newRow("brezo98-proyecto --version")
            << "brezo98-proyecto" << QStringList{"--version"} << 0 << BREZO98_PROYECTO_VERSION_LINE "\n";
        QTest::newRow("brezo98 --help")
            << "brezo98" << QStringList{"--help"} << 0 << "Uso: brezo98 [--help | --version]\n";
        QTest::newRow("brezo98-proyecto -h")
            << "brezo98-proyecto" << QStringList{"-h"} << 0 << "Uso: brezo98-proyecto [--help | --version]\n";
        QTest::newRow("brezo98, no display")
            << "brezo98" << QStringList{} << 1 << "brezo98: no hay pantalla gráfica";
        QTest::newRow("brezo-db --help")
            << "brezo-db" << QStringList{"--help"} << 0 << "Uso:\n  brezo-db create ARCHIVO";
        QTest::newRow("brezo98-admin -h")
            << "brezo98-admin" << QStringList{"-h"} << 0
            << "Uso: brezo98-admin set-code [--system] directivo|administrador [CONEXION]";
        QTest::newRow("brezo98-proyecto, no display")
            << "brezo98-proyecto" << QStringList{} << 1 << "brezo98-proyecto: no hay pantalla gráfica";
    }
    void builtProgram() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QProcess p;
        p.setProcessEnvironment(withoutDisplay());
        p.start(qEnvironmentVariable("BREZO_BUILD_DIR") + QLatin1Char('/') + program, args);
        QVERIFY(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit); // no abort, no core dump
        QCOMPARE(p.exitCode(), exitCode);
        if (exitCode == 0) {
            QVERIFY2(out.startsWith(output), qPrintable(out));
            QCOMPARE(err, QString());
        } else {
            QCOMPARE(out, QString());
            QVERIFY2(err.startsWith(output), qPrintable(err));
            QCOMPARE(err.count(QLatin1Char('\n')), 1);
            QVERIFY(err.endsWith(QLatin1Char('\n')));
        }
    }

    // A weaker sslmode across a network is the administrator's to choose, and set-database says once what
    // it costs; the default (verify-full) and a local server need no word. Nothing answers at the test
    // network's address, so nothing is stored either.
    void setDatabaseWarnsOfAWeakerSslmode_data() {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<int>("warnings");
        const QString remote = QStringLiteral("host=servidor.agencia hostaddr=192.0.2.1 connect_timeout=2 ");
        QTest::newRow("require") << remote + "sslmode=require" << 1;
        QTest::newRow("disable in a URI")
            << "postgresql://servidor.agencia/brezo?hostaddr=192.0.2.1&connect_timeout=2&sslmode=disable"
            << 1;
        QTest::newRow("sslmode unset") << remote + "dbname=brezo" << 0;
        QTest::newRow("verify-full") << remote + "sslmode=verify-full" << 0;
        QTest::newRow("local, disable") << "host=/tmp/bz-ninguno sslmode=disable" << 0;
    }
    void setDatabaseWarnsOfAWeakerSslmode() {
        QFETCH(QString, connection);
        QFETCH(int, warnings);
        QTemporaryDir config;
        QProcessEnvironment env = withoutDisplay();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        for (const char *name : {"PGHOST", "PGHOSTADDR", "PGSSLMODE", "PGSERVICE"})
            env.remove(QLatin1String(name));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("BREZO_BUILD_DIR") + QStringLiteral("/brezo98-admin"),
                {QStringLiteral("set-database"), connection});
        QVERIFY(p.waitForFinished(60000));
        const QString said = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(said.count(QStringLiteral("Aviso: con ese sslmode los datos viajan sin comprobar")),
                 warnings);
        QVERIFY2(said.contains(QStringLiteral("No se puede conectar")), qPrintable(said));
        QVERIFY(!QFile::exists(config.filePath(QStringLiteral("Inmobiliaria BREZO/Brezo98.conf"))));
    }
};

QTEST_GUILESS_MAIN(TestProgramStart)
#include "test_program_start.moc"
