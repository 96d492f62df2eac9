// brezo98-admin and the stored access codes: codes come from standard input only, are stored as
// hashes readable by the user alone (or by all, system-wide, where only root writes), are never printed,
// and change only with the director's current code.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/access_codes.h"
#include "support/app_fixture.h"
#include "support/program_run.h"

class TestAccessCodes : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempSettings> settings_;
    QString output_;

    // Runs the tool with its settings in the test's folders, the system-wide one standing in for /etc/xdg
    // (XDG_CONFIG_DIRS as `configDirs` says, unset when empty); returns its exit code.
    int admin(const QStringList &args, const QByteArray &input = {}, const QString &configDirs = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings_->path());
        if (configDirs.isEmpty())
            env.remove(QStringLiteral("XDG_CONFIG_DIRS"));
        else
            env.insert(QStringLiteral("XDG_CONFIG_DIRS"), configDirs);
        p.setProcessEnvironment(env);
        testsupport::startWithSystemFolder(
            p, settings_->systemPath(),
            qEnvironmentVariable("BREZO_BUILD_DIR") + QStringLiteral("/brezo98-admin"), args);
        if (!p.waitForStarted())
            return -1;
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(120000))
            return -1;
        output_ += QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    void init() {
        if (const QString why = testsupport::systemFolderUnavailable();
            !why.isEmpty() && QTest::currentTestFunction() != QLatin1String("systemFileIsFixed"))
            QSKIP(qPrintable(why));
        settings_ = std::make_unique<testsupport::TempSettings>();
        output_.clear();
    }
    void cleanup() { settings_.reset(); }

    void setCodesFromStandardInput() {
        app::AccessCodes codes;
        QCOMPARE(admin({"has-codes"}), 1);
        QCOMPARE(admin({"set-code", "directivo"}, "qz7"), 0);
        QCOMPARE(admin({"has-codes"}), 1);
        QCOMPARE(admin({"set-code", "administrador"}, "Wv9 x\n"), 0); // the line end is not part of it
        QCOMPARE(admin({"has-codes"}), 0);
        QVERIFY(codes.allSet());
        QVERIFY(codes.matches(app::AccessLevel::Director, "qz7"));
        QVERIFY(codes.matches(app::AccessLevel::Administrator, "Wv9 x"));
        QVERIFY(!codes.matches(app::AccessLevel::Administrator, "Wv9 x\n"));
        QVERIFY(!codes.matches(app::AccessLevel::Administrator, "wv9 x"));
        QVERIFY(!codes.matches(app::AccessLevel::Director, "qz7 "));
        // Never printed, neither the code nor its hash.
        QVERIFY2(!output_.contains(QStringLiteral("qz7")) && !output_.contains(QStringLiteral("Wv9")),
                 qPrintable(output_));
        QVERIFY(!output_.contains(QStringLiteral("argon2")));
        // Readable by the user alone, and no code in clear.
        const QString file = settings_->path() + QStringLiteral("/Inmobiliaria BREZO/Brezo98.conf");
        QCOMPARE(QFile::permissions(file) &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        QCOMPARE(content.count("$argon2id$"), 2);
        // The salts and hashes are random base64, where three given characters turn up now and then.
        const QString outsideHashes =
            QString::fromUtf8(content).remove(QRegularExpression(QStringLiteral("\"\\$argon2id\\$[^\"]*\"")));
        QVERIFY2(!outsideHashes.contains(QStringLiteral("qz7")) &&
                     !outsideHashes.contains(QStringLiteral("Wv9")),
                 qPrintable(outsideHashes));
    }

    // A level that has a code changes only with the director's current code, first on standard input:
    // neither the administrator's code nor the level's own is enough.
    void changeNeedsTheDirectorsCode_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("changed");
        QTest::newRow("director, new code only") << "directivo" << QByteArray("nuevo\n") << false;
        QTest::newRow("director, administrator's code") << "directivo" << QByteArray("a\nnuevo\n") << false;
        QTest::newRow("director, director's code") << "directivo" << QByteArray("d\nnuevo\n") << true;
        QTest::newRow("administrator, new code only") << "administrador" << QByteArray("nuevo\n") << false;
        QTest::newRow("administrator, own code") << "administrador" << QByteArray("a\nnuevo\n") << false;
        QTest::newRow("administrator, director's code")
            << "administrador" << QByteArray("d\nnuevo\n") << true;
    }
    void changeNeedsTheDirectorsCode() {
        QFETCH(QString, level);
        QFETCH(QByteArray, input);
        QFETCH(bool, changed);
        app::AccessCodes codes;
        QCOMPARE(admin({"set-code", "directivo"}, "d"), 0); // the first code of a level needs none
        QCOMPARE(admin({"set-code", "administrador"}, "a"), 0);
        QCOMPARE(admin({"set-code", level}, input), changed ? 0 : 1);
        const app::AccessLevel changedLevel =
            level == "directivo" ? app::AccessLevel::Director : app::AccessLevel::Administrator;
        QCOMPARE(codes.matches(changedLevel, "nuevo"), changed);
        QCOMPARE(codes.matches(changedLevel, changedLevel == app::AccessLevel::Director ? "d" : "a"),
                 !changed);
        if (!changed)
            QVERIFY2(output_.contains(QStringLiteral("clave actual de directivo")), qPrintable(output_));
        QVERIFY2(!output_.contains(QStringLiteral("nuevo")), qPrintable(output_));
    }

    // Codes set for every user of the computer stand in for the user's own, which brezo98-admin says are
    // not used; they are readable by all and hold nothing but the hashes.
    void systemCodesOverrideTheUsers() {
        QCOMPARE(admin({"set-code", "directivo"}, "d"), 0);
        QCOMPARE(admin({"set-code", "administrador"}, "a"), 0);
        app::AccessCodes codes;
        QCOMPARE(codes.place(), app::CodePlace::User);

        QCOMPARE(admin({"set-code", "--system", "directivo"}, "Sd1"), 0);
        QCOMPARE(codes.place(), app::CodePlace::System);
        QVERIFY(codes.matches(app::AccessLevel::Director, "Sd1"));
        QVERIFY(!codes.matches(app::AccessLevel::Director, "d"));
        QVERIFY(!codes.isSet(app::AccessLevel::Administrator)); // not the user's either
        QCOMPARE(admin({"has-codes"}), 1);
        QCOMPARE(admin({"set-code", "--system", "administrador"}, "Sa1"), 0);
        QCOMPARE(admin({"has-codes"}), 0);
        QVERIFY(codes.matches(app::AccessLevel::Administrator, "Sa1"));

        // The user's own no longer change anything, and the system's change with the system's director code.
        QCOMPARE(admin({"set-code", "directivo"}, "d\notro\n"), 1);
        QVERIFY2(output_.contains(QStringLiteral("--system")), qPrintable(output_));
        QCOMPARE(admin({"set-code", "--system", "directivo"}, "d\notro\n"), 1);
        QCOMPARE(admin({"set-code", "--system", "directivo"}, "Sd1\notro\n"), 0);
        QVERIFY(codes.matches(app::AccessLevel::Director, "otro"));

        output_.clear();
        QCOMPARE(admin({"show"}), 0);
        QVERIFY2(
            output_.contains(QStringLiteral("las del sistema (/etc/xdg/Inmobiliaria BREZO/Brezo98.conf)")) &&
                output_.contains(QStringLiteral("no se usan")),
            qPrintable(output_));
        QVERIFY(!output_.contains(QStringLiteral("$argon2")));
        const QString file = app::AccessCodes::systemFile();
        QVERIFY(file.startsWith(settings_->systemPath()));
        QCOMPARE(QFile::permissions(file) & (QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::ReadOther);
        QSettings system(file, QSettings::IniFormat);
        QCOMPARE(system.allKeys(), QStringList({"codes/administrador", "codes/directivo"}));
    }

    // Root's codes for every user go into /etc/xdg whatever XDG_CONFIG_DIRS says, and a user finds them
    // there whatever theirs says: no user then sets a director's code of their own.
    void systemCodesWhereEveryoneReads_data() {
        QTest::addColumn<QString>(
            "rootsDirs"); // XDG_CONFIG_DIRS as root sets the codes; TMP the test's folder
        QTest::addColumn<QString>("usersDirs"); // as the user tries their own
        QTest::newRow("root's in /etc/xdg, user's unset") << "/etc/xdg/x:/usr/share"
                                                          << "";
        QTest::newRow("root's elsewhere, user's unset") << "TMP/raiz"
                                                        << "";
        QTest::newRow("root's unset, user's elsewhere") << ""
                                                        << "TMP/usuario";
        QTest::newRow("each their own") << "TMP/raiz"
                                        << "TMP/usuario:/etc/xdg/x";
    }
    void systemCodesWhereEveryoneReads() {
        QFETCH(QString, rootsDirs);
        QFETCH(QString, usersDirs);
        rootsDirs.replace(QStringLiteral("TMP"), settings_->path());
        usersDirs.replace(QStringLiteral("TMP"), settings_->path());
        QCOMPARE(admin({"set-code", "--system", "directivo"}, "Raiz-d1", rootsDirs), 0);
        QCOMPARE(admin({"set-code", "--system", "administrador"}, "Raiz-a1", rootsDirs), 0);
        const QString name = QStringLiteral("/Inmobiliaria BREZO/Brezo98.conf");

        output_.clear();
        QCOMPARE(admin({"set-code", "directivo"}, "Mia-1234", usersDirs), 1);
        QCOMPARE(admin({"has-codes"}, {}, usersDirs), 0);
        QVERIFY2(output_.contains(QStringLiteral("/etc/xdg") + name) &&
                     output_.contains(QStringLiteral("--system")),
                 qPrintable(output_));
        QVERIFY(!QFile::exists(settings_->path() + name));
        app::AccessCodes codes;
        QCOMPARE(codes.place(), app::CodePlace::System);
        QVERIFY(codes.matches(app::AccessLevel::Director, "Raiz-d1"));
        QVERIFY(!codes.matches(app::AccessLevel::Director, "Mia-1234"));
        QSettings system(settings_->systemPath() + name, QSettings::IniFormat);
        QCOMPARE(system.allKeys(), QStringList({"codes/administrador", "codes/directivo"}));
    }

    // The system-wide codes are /etc/xdg's, read and written there, whatever XDG_CONFIG_DIRS says.
    void systemFileIsFixed_data() {
        QTest::addColumn<QByteArray>("configDirs"); // empty: unset
        QTest::newRow("unset") << QByteArray();
        QTest::newRow("a folder under /etc/xdg first") << QByteArray("/etc/xdg/x:/etc/xdg");
        QTest::newRow("elsewhere only") << QByteArray("/tmp/otro");
    }
    void systemFileIsFixed() {
        QFETCH(QByteArray, configDirs);
        const QByteArray before = qgetenv("XDG_CONFIG_DIRS");
        if (configDirs.isEmpty())
            qunsetenv("XDG_CONFIG_DIRS");
        else
            qputenv("XDG_CONFIG_DIRS", configDirs);
        app::AccessCodes::setSystemFolderForTests({});
        const QString file = app::AccessCodes::systemFile();
        if (before.isEmpty())
            qunsetenv("XDG_CONFIG_DIRS");
        else
            qputenv("XDG_CONFIG_DIRS", before);
        QCOMPARE(file, QStringLiteral("/etc/xdg/Inmobiliaria BREZO/Brezo98.conf"));
    }

    // A short code is stored all the same (the design's are one letter), with a warning that it is
    // guessed in minutes; eight characters or more, none.
    void shortCodeWarned_data() {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<bool>("warned");
        QTest::newRow("one letter") << QByteArray("d") << true;
        QTest::newRow("four digits") << QByteArray("4821") << true;
        QTest::newRow("seven letters, accents counted once") << QByteArray("ñandúes") << true;
        QTest::newRow("eight") << QByteArray("Ocho-888") << false;
    }
    void shortCodeWarned() {
        QFETCH(QByteArray, code);
        QFETCH(bool, warned);
        QCOMPARE(admin({"set-code", "directivo"}, code), 0);
        QVERIFY(app::AccessCodes().matches(app::AccessLevel::Director, code));
        QVERIFY2(output_.contains(QStringLiteral("menos de 8 caracteres se adivina en minutos")) == warned,
                 qPrintable(output_));
    }

    void showSaysWhereTheCodesComeFrom() {
        QCOMPARE(admin({"set-code", "directivo"}, "qz7"), 0);
        output_.clear();
        QCOMPARE(admin({"status"}), 0);
        QVERIFY2(output_.contains(QStringLiteral("las del usuario (") + settings_->path()) &&
                     output_.contains(QStringLiteral("directivo: puesta")) &&
                     output_.contains(QStringLiteral("administrador: sin poner")),
                 qPrintable(output_));
        QVERIFY(!output_.contains(QStringLiteral("$argon2")) &&
                !output_.contains(QStringLiteral("no se usan")));
    }

    void refused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("code on the command line")
            << QStringList{"set-code", "directivo", "qz7"} << QByteArray("qz7") << 2;
        QTest::newRow("unknown level") << QStringList{"set-code", "jefe"} << QByteArray("qz7") << 2;
        QTest::newRow("no command") << QStringList{} << QByteArray() << 2;
        QTest::newRow("empty code") << QStringList{"set-code", "directivo"} << QByteArray("\n") << 1;
        QTest::newRow("same as the other level's")
            << QStringList{"set-code", "directivo"} << QByteArray("a") << 1;
    }
    void refused() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        app::AccessCodes codes;
        QCOMPARE(codes.set(app::AccessLevel::Administrator, "a", app::AccessCodes::Cost::Minimal), QString());
        QCOMPARE(admin(args, input), exitCode);
        QVERIFY(!codes.isSet(app::AccessLevel::Director));
        QVERIFY(codes.matches(app::AccessLevel::Administrator, "a"));
        QVERIFY(!output_.contains(QStringLiteral("qz7")));
    }
};

QTEST_GUILESS_MAIN(TestAccessCodes)
#include "test_access_codes.moc"
