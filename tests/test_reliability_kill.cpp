// Killed while storing: a process stores clients through the intake's store and is killed (SIGKILL) at
// random moments. Every client it acknowledged is in the database with its property, no client is left
// without one, and a file passes SQLite's own checks, kill after kill on the same database.
#include <signal.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <chrono>
#include <random>
#include <thread>

#include "engine/database.h"
#include "engine/statement.h"
#include "support/portable_sql.h"
#include "support/temp_database.h"

namespace {

// Rows of a one-column query, as text.
QStringList column(engine::Database &db, const std::string &sql) {
    engine::Statement statement(db, portable(sql));
    QStringList values;
    while (statement.step()) {
        const engine::Value v = statement.column(0);
        if (const auto *s = std::get_if<std::string>(&v))
            values << QString::fromStdString(*s);
        else if (const auto *i = std::get_if<std::int64_t>(&v))
            values << QString::number(*i);
        else
            values << QStringLiteral("<null>");
    }
    return values;
}

} // namespace

class TestReliabilityKill : public QObject {
    Q_OBJECT

private slots:
    void killedWhileStoring() {
        constexpr int kKills = 20;
        const quint32 seed = qEnvironmentVariableIsSet("BREZO_KILL_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("BREZO_KILL_SEED"))
                                 : QRandomGenerator::system()->generate();
        qInfo("kill seed %u (set BREZO_KILL_SEED to repeat)", seed);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> delayUs(0, 150000);

        TempDatabase file;
        const QString loop = QCoreApplication::applicationDirPath() + QStringLiteral("/intake_store_loop");
        QSet<qint64> acknowledged;
        for (int kill = 0; kill < kKills; ++kill) {
            QProcess writer;
            writer.start(loop, {file.path(), QStringLiteral("k%1-").arg(kill)});
            QVERIFY2(writer.waitForStarted(), qPrintable(loop));
            // In the middle of its stores: after the first acknowledgement, a random while later.
            QVERIFY2(writer.waitForReadyRead(60000), writer.readAllStandardError().constData());
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
            QVERIFY2(writer.state() == QProcess::Running, writer.readAllStandardError().constData());
            QCOMPARE(::kill(pid_t(writer.processId()), SIGKILL), 0);
            QVERIFY(writer.waitForFinished(30000));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            QCOMPARE(writer.readAllStandardError(), QByteArray());

            // Only whole lines count: a number is acknowledged once its line end is out.
            const QByteArray out = writer.readAllStandardOutput();
            const QList<QByteArray> lines = out.left(out.lastIndexOf('\n') + 1).split('\n');
            int thisRun = 0;
            for (const QByteArray &line : lines) {
                if (line.isEmpty())
                    continue;
                bool ok = false;
                acknowledged.insert(line.toLongLong(&ok));
                QVERIFY2(ok, line.constData());
                ++thisRun;
            }
            QVERIFY(thisRun > 0);

            auto db = file.open();
            if (!TempDatabase::onServer()) {
                QCOMPARE(column(*db, "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
                QCOMPARE(column(*db, "PRAGMA foreign_key_check"), QStringList());
            }
            QCOMPARE(column(*db, "SELECT NumeroCliente FROM clientes WHERE NumeroCliente NOT IN "
                                 "(SELECT NumeroCliente FROM propiedades)"),
                     QStringList());
            // Each client of this run holds its own property (same name and street) and its appraisal.
            const QSet<QString> stored([&] {
                const QStringList l = column(*db, "SELECT c.NumeroCliente FROM clientes c JOIN propiedades p "
                                                  "USING (NumeroCliente) WHERE p.Calle = c.Nombre AND "
                                                  "p.Tasacion = 150000");
                return QSet<QString>(l.begin(), l.end());
            }());
            for (qint64 numero : std::as_const(acknowledged))
                QVERIFY2(stored.contains(QString::number(numero)), qPrintable(QString::number(numero)));
            QCOMPARE(column(*db, "SELECT count(*) FROM clientes"),
                     QStringList{QString::number(stored.size())});
        }
        qInfo("%d kills, %lld acknowledged clients", kKills, static_cast<long long>(acknowledged.size()));
    }
};

QTEST_GUILESS_MAIN(TestReliabilityKill)
#include "test_reliability_kill.moc"
