// Four processes store 500 clients each through the intake's store into one database, all at once, while a
// fifth keeps a review screen open on the same database, writing an edit back through its data bar and
// refreshing its queue in a loop. No writer fails, the screen shows its user no error ("locked" or any
// other), every client has exactly its own property, and the screen's last edit is stored.
#include <QProcess>
#include <QtTest>
#include <memory>
#include <vector>

#include "data/queues.h"
#include "support/temp_database.h"

class TestReliabilityConcurrency : public QObject {
    Q_OBJECT

    static std::unique_ptr<QProcess> start(const QString &program, const QStringList &args) {
        auto process = std::make_unique<QProcess>();
        process->start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program, args);
        if (!process->waitForStarted() || !process->waitForReadyRead(60000) ||
            !process->readLine().startsWith("ready"))
            return nullptr;
        return process;
    }

private slots:
    void writersAndAnOpenScreen() {
        constexpr int kWriters = 4;
        constexpr int kEach = 500;
        TempDatabase file(TempDatabase::Contents::Demo);
        const engine::Value firstPending = file.scalar("SELECT min(NumeroCliente) FROM ClientesPendientes");
        const std::int64_t clientsBefore = file.count("clientes");
        const std::int64_t propertiesBefore = file.count("propiedades");

        std::vector<std::unique_ptr<QProcess>> writers;
        for (int i = 0; i < kWriters; ++i) {
            writers.push_back(start(QStringLiteral("intake_writer"),
                                    {file.path(), QString::number(kEach), QStringLiteral("w%1-").arg(i)}));
            QVERIFY(writers.back());
        }
        const std::unique_ptr<QProcess> screen = start(QStringLiteral("review_refresher"), {file.path()});
        QVERIFY(screen);
        // The screen starts first, then every writer; each "go" is sent at once, not left buffered.
        std::vector<QProcess *> everyone{screen.get()};
        for (auto &writer : writers)
            everyone.push_back(writer.get());
        for (QProcess *process : everyone) {
            process->write("go\n");
            QVERIFY(process->waitForBytesWritten());
        }
        for (auto &writer : writers) {
            QVERIFY(writer->waitForFinished(600000));
            QVERIFY2(writer->exitStatus() == QProcess::NormalExit && writer->exitCode() == 0,
                     writer->readAllStandardError().constData());
        }
        screen->write("stop\n");
        QVERIFY(screen->waitForBytesWritten());
        QVERIFY(screen->waitForFinished(120000));
        const QByteArray report = screen->readAllStandardOutput();
        qInfo("%s", report.trimmed().replace('\n', ", ").constData());
        QVERIFY2(screen->exitStatus() == QProcess::NormalExit && screen->exitCode() == 0,
                 (report + screen->readAllStandardError()).constData());
        QVERIFY2(!report.contains("message:"), report.constData());
        const QByteArray refreshes = report.split('\n').value(0);
        QVERIFY2(refreshes.startsWith("refreshes ") && refreshes.mid(10).toLong() > 0, report.constData());

        // Every stored pair: a client per writer and number, its property named alike and linked to it.
        QCOMPARE(file.count("clientes") - clientsBefore, std::int64_t{kWriters * kEach});
        QCOMPARE(file.count("propiedades") - propertiesBefore, std::int64_t{kWriters * kEach});
        QCOMPARE(file.scalar("SELECT count(DISTINCT Nombre) FROM clientes WHERE Nombre LIKE 'w_-%'"),
                 engine::Value(std::int64_t{kWriters * kEach}));
        QCOMPARE(file.scalar("SELECT count(*) FROM propiedades p JOIN clientes c USING (NumeroCliente) "
                             "WHERE c.Nombre LIKE 'w_-%' AND p.Calle = c.Nombre"),
                 engine::Value(std::int64_t{kWriters * kEach}));
        QCOMPARE(file.scalar("SELECT count(*) FROM clientes c WHERE (SELECT count(*) FROM propiedades p "
                             "WHERE p.NumeroCliente = c.NumeroCliente) <> 1 AND c.Nombre LIKE 'w_-%'"),
                 engine::Value(std::int64_t{0}));
        // The screen's own write-back went through as well: its last edit is in the queue's first client.
        const QByteArray last = report.split('\n').value(1);
        QVERIFY2(last.startsWith("last R"), report.constData());
        QCOMPARE(file.scalar("SELECT Provincia FROM clientes WHERE NumeroCliente = " +
                             std::to_string(std::get<std::int64_t>(firstPending))),
                 engine::Value(last.mid(5).toStdString()));
        // Every queue's kept length is its true length after all those concurrent stores.
        for (const data::Queue &queue : data::kQueues)
            QCOMPARE(
                file.scalar(std::string("SELECT filas FROM recuentos WHERE vista = '") + queue.view + "'"),
                engine::Value(file.count(queue.view)));
        if (!TempDatabase::onServer())
            QCOMPARE(file.scalar("PRAGMA integrity_check"), engine::Value(std::string("ok")));
    }
};

QTEST_GUILESS_MAIN(TestReliabilityConcurrency)
#include "test_reliability_concurrency.moc"
