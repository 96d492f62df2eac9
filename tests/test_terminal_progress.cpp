// brezo-db's progress line: what it says, when it is written, and that it appears on a terminal only.
#include <QtTest>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

#include "support/program_run.h"
#include "terminal_progress.h"

namespace {

using Clock = std::chrono::steady_clock;

// What a TerminalProgress wrote, through a memory stream.
struct Captured {
    Captured() : file(open_memstream(&buffer, &size)) {}
    ~Captured() {
        std::fclose(file);
        std::free(buffer);
    }
    QByteArray text() {
        std::fflush(file);
        return QByteArray(buffer, static_cast<qsizetype>(size));
    }
    char *buffer = nullptr;
    size_t size = 0;
    std::FILE *file;
};

} // namespace

class TestTerminalProgress : public QObject {
    Q_OBJECT

private slots:
    void text_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("al empezar") << "clientes" << qint64(0) << qint64(1000000)
                                    << "clientes: 0 de 1.000.000 (0 %)";
        QTest::newRow("a medias, miles")
            << "clientes" << qint64(250000) << qint64(1000000) << "clientes: 250.000 de 1.000.000 (25 %)";
        QTest::newRow("por debajo del uno por ciento")
            << "páginas" << qint64(9) << qint64(1000) << "páginas: 9 de 1.000 (0 %)";
        QTest::newRow("al terminar") << "pasos" << qint64(1) << qint64(1) << "pasos: 1 de 1 (100 %)";
        QTest::newRow("total desconocido") << "filas" << qint64(1234567) << qint64(0) << "filas: 1.234.567";
        QTest::newRow("más de lo esperado")
            << "páginas" << qint64(1100) << qint64(1000) << "páginas: 1.100 de 1.000 (100 %)";
        QTest::newRow("millones") << "filas" << qint64(1234567890) << qint64(2469135780)
                                  << "filas: 1.234.567.890 de 2.469.135.780 (50 %)";
    }
    void text() {
        QFETCH(QString, what);
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(tools::progressText({what.toStdString(), done, total})), text);
    }

    // One line rewritten with \r, held back while updates come faster than the interval (but not the
    // first of a new step), its last state written at the end with a newline; nothing when not shown.
    void line_data() {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("en una terminal") << true
                                         << QByteArray("\rclientes: 1 de 10 (10 %)\rclientes: 4 de 10 (40 %)"
                                                       "\rpropiedades: 1 de 10 (10 %)"
                                                       "\rpropiedades: 2 de 10 (20 %)\n");
        QTest::newRow("fuera de una terminal") << false << QByteArray();
    }
    void line() {
        QFETCH(bool, shown);
        QFETCH(QByteArray, written);
        Captured out;
        Clock::time_point now{};
        {
            tools::TerminalProgress line(out.file, shown, [&now] { return now; });
            QCOMPARE(bool(line.function()), shown);
            const auto at = [&](int ms, const char *what, std::int64_t done) {
                now = Clock::time_point(std::chrono::milliseconds(ms));
                line.show({what, done, 10});
            };
            at(1000, "clientes", 1);
            at(1100, "clientes", 2); // too soon: held back, then replaced
            at(1200, "clientes", 3);
            at(1250, "clientes", 4); // the interval after the first
            at(1260, "propiedades", 1);
            at(1270, "propiedades", 2); // held back, written at the end
        }
        QCOMPARE(out.text(), written);
    }

    // A shorter line wipes what a longer one left on the terminal.
    void shorterLineWipesTheLonger() {
        Captured out;
        tools::TerminalProgress line(out.file, true);
        line.show({"propiedades", 10, 100});
        line.show({"pasos", 1, 2});
        QCOMPARE(out.text(), QByteArray("\rpropiedades: 10 de 100 (10 %)\rpasos: 1 de 2 (50 %)         "));
    }

    // brezo-db bulk shows the line when standard error is a terminal (a pseudo-terminal from
    // `script`) and nothing of it through a pipe.
    void onlyOnATerminal() {
        const QString script = QStandardPaths::findExecutable("script");
        if (script.isEmpty())
            QSKIP("needs script (util-linux) for a pseudo-terminal");
        QTemporaryDir dir;
        const QString tool = qEnvironmentVariable("BREZO_DB_TOOL");
        const QStringList bulk{"bulk", dir.filePath("a.mdb"), "--clients", "5000"};
        const auto piped = testsupport::runDbTool(bulk);
        QCOMPARE(piped.exitCode, 0);
        QCOMPARE(piped.err, QString());
        QVERIFY(!piped.out.contains('\r'));

        QStringList command{tool, "bulk", dir.filePath("b.mdb"), "--clients", "5000"};
        for (QString &word : command)
            word = "'" + word + "'";
        const auto onTerminal = testsupport::runProgram(script, {"-qec", command.join(' '), "/dev/null"});
        QCOMPARE(onTerminal.exitCode, 0);
        QVERIFY2(onTerminal.out.contains("\rclientes: 5.000 de 5.000 (100 %)\r\n"),
                 qPrintable(onTerminal.out));
        QVERIFY2(onTerminal.out.contains("Añadidos 5000 clientes"), qPrintable(onTerminal.out));
    }
};

QTEST_GUILESS_MAIN(TestTerminalProgress)
#include "test_terminal_progress.moc"
