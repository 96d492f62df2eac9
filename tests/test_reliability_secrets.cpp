// Secrets: the access codes set with brezo98-admin live in the settings only as Argon2id hashes of
// themselves, and no code shows up in anything the tool or a login prints, or in any file either leaves;
// a connection string that carries a password is refused, and neither it nor libpq's reading of it is
// ever stored or shown.
#include <sodium.h>

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray randomCode() {
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    QByteArray code;
    for (int i = 0; i < 14; ++i)
        code += kAlphabet[QRandomGenerator::global()->bounded(int(sizeof kAlphabet - 1))];
    return code;
}

// The forms in which a code could be written down: as typed, in hex, in Base64, in UTF-16.
QList<QByteArray> spellings(const QByteArray &code) {
    return {code, code.toHex(), code.toBase64(QByteArray::OmitTrailingEquals),
            QByteArray(reinterpret_cast<const char *>(QString::fromLatin1(code).utf16()), code.size() * 2)};
}

} // namespace

class TestReliabilitySecrets : public QObject {
    Q_OBJECT
    QTemporaryDir config_; // XDG_CONFIG_HOME of every process started here
    QTemporaryDir work_;   // their working folder
    QByteArray printed_;   // all they printed, standard output and error

    QByteArray run(const QString &program, const QStringList &args, const QByteArray &input,
                   QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
        QProcess p;
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work_.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForStarted())
            return "not started";
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        const QByteArray out = p.readAll();
        printed_ += out;
        return out + (p.exitStatus() == QProcess::NormalExit ? "exit " + QByteArray::number(p.exitCode())
                                                             : "crash");
    }
    QByteArray admin(const QStringList &args, const QByteArray &input = {}) {
        return run(qEnvironmentVariable("BREZO_BUILD_DIR") + QStringLiteral("/brezo98-admin"), args, input);
    }
    QByteArray login(const QByteArray &password) {
        return run(QCoreApplication::applicationDirPath() + QStringLiteral("/login_attempt"), {},
                   password + '\n');
    }

private slots:
    void codesStayHidden() {
        QVERIFY(sodium_init() >= 0);
        const QByteArray director = randomCode();
        const QByteArray administrator = randomCode();

        QVERIFY(admin({"set-code", "directivo"}, director + '\n').endsWith("exit 0"));
        QVERIFY(admin({"set-code", "administrador"}, administrator + '\n').endsWith("exit 0"));
        QVERIFY(admin({"set-code", "directivo"}, director + '\n' + administrator + '\n')
                    .endsWith("exit 1")); // refused: the other's
        QVERIFY(admin({"has-codes"}).endsWith("exit 0"));

        QVERIFY(login(director).contains("level: Directivo\n"));
        QVERIFY(login(administrator).contains("level: Administrador\n"));
        const QByteArray wrong = login(director + 'x');
        QVERIFY2(wrong.contains("level: \n") && wrong.contains("message: Error en clave\n"),
                 wrong.constData());
        QVERIFY(login(director.toLower()).contains("level: \n"));

        // The settings hold the two hashes and nothing else; each is a hash of its own code.
        QSettings settings(config_.filePath(QStringLiteral("Inmobiliaria BREZO/Brezo98.conf")),
                           QSettings::IniFormat);
        QCOMPARE(settings.allKeys(), QStringList({"codes/administrador", "codes/directivo"}));
        for (const auto &[key, code] :
             {std::pair{"codes/directivo", director}, std::pair{"codes/administrador", administrator}}) {
            const QByteArray hash = settings.value(QLatin1String(key)).toString().toLatin1();
            QVERIFY2(hash.startsWith("$argon2id$"), hash.constData());
            QCOMPARE(crypto_pwhash_str_verify(hash.constData(), code.constData(), size_t(code.size())), 0);
        }

        // No code in any form in what was printed, nor in any file left in the settings or working folders.
        QVERIFY(!printed_.contains("$argon2"));
        QStringList files;
        for (const QString &folder : {config_.path(), work_.path()}) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        }
        QCOMPARE(files.size(), 1); // the settings file
        for (const QByteArray &code : {director, administrator, director + 'x'}) {
            for (const QByteArray &spelling : spellings(code)) {
                QVERIFY2(!printed_.contains(spelling), printed_.constData());
                for (const QString &name : std::as_const(files)) {
                    QFile file(name);
                    QVERIFY(file.open(QIODevice::ReadOnly));
                    QVERIFY2(!file.readAll().contains(spelling), qPrintable(name));
                }
            }
        }
    }

    // Keywords and URIs alike, as libpq reads them (so a percent-escaped password is one too); a
    // string libpq cannot read is refused without its reason, which quotes the string. A passfile is
    // where a password belongs: that string goes on to connect.
    void connectionSecretsNeverShown_data() {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("says");
        const QString socket = QStringLiteral("host=/tmp/bz-ninguno dbname=brezo ");
        QTest::newRow("keyword") << socket + "password=Secreto-81"
                                 << "contraseña (password)";
        QTest::newRow("quoted keyword") << socket + "password='Secreto-81 x'"
                                        << "contraseña (password)";
        QTest::newRow("URI user:password") << "postgresql://ana:Secreto-81@servidor/brezo"
                                           << "contraseña (password)";
        QTest::newRow("URI percent-escaped") << "postgresql://ana:%53ecreto-81@servidor/brezo"
                                             << "contraseña (password)";
        QTest::newRow("URI parameter") << "postgresql://servidor/brezo?password=Secreto-81"
                                       << "contraseña (password)";
        QTest::newRow("sslpassword") << socket + "sslpassword=Secreto-81"
                                     << "contraseña (sslpassword)";
        QTest::newRow("URI nested in dbname")
            << "host=/tmp/bz-ninguno dbname=postgresql://ana:Secreto-81@servidor/brezo"
            << "contraseña (password)";
        QTest::newRow("keyword nested in dbname")
            << "host=/tmp/bz-ninguno dbname='dbname=brezo password=Secreto-81'"
            << "contraseña (password)";
        QTest::newRow("malformed nested URI")
            << "host=/tmp/bz-ninguno dbname=postgresql://ana:Secreto-81@[::1/t3"
            << "La cadena de conexión no es válida.";
        QTest::newRow("malformed URI") << "postgresql://ana:Secreto-81@[::1/t3"
                                       << "La cadena de conexión no es válida.";
        QTest::newRow("unclosed quote") << socket + "options='Secreto-81"
                                        << "La cadena de conexión no es válida.";
        QTest::newRow("unknown keyword") << socket + "Secreto-81=x"
                                         << "La cadena de conexión no es válida.";
        QTest::newRow("passfile allowed") << socket + "passfile=/tmp/pgpass-81"
                                          << "No se puede conectar con el servidor";
    }
    void connectionSecretsNeverShown() {
        QFETCH(QString, connection);
        QFETCH(QString, says);
        printed_.clear();
        const QByteArray answer = admin({"set-database", connection});
        QVERIFY2(answer.endsWith("exit 1") && answer.contains(says.toUtf8()), answer.constData());
        const QString settingsFile = config_.filePath(QStringLiteral("Inmobiliaria BREZO/Brezo98.conf"));
        QVERIFY(
            !QSettings(settingsFile, QSettings::IniFormat).contains(QStringLiteral("baseDeDatos/servidor")));
        // Stored by hand all the same: the program's help does not show it.
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            settings.setValue(QStringLiteral("baseDeDatos/servidor"), connection);
        }
        QProcessEnvironment quiet = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            quiet.remove(QLatin1String(name));
        const QByteArray help = run(qEnvironmentVariable("BREZO_BUILD_DIR") + QStringLiteral("/brezo98"),
                                    {QStringLiteral("--help")}, {}, quiet);
        QSettings(settingsFile, QSettings::IniFormat).remove(QStringLiteral("baseDeDatos/servidor"));
        QVERIFY2(help.contains("Base de datos: ") && help.endsWith("exit 0"), help.constData());
        QVERIFY2(!printed_.contains("ecreto-81"), printed_.constData());
    }
};

QTEST_GUILESS_MAIN(TestReliabilitySecrets)
#include "test_reliability_secrets.moc"
