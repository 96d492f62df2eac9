// A broken environment under the real windows: the file missing, read-only, held locked by another
// program past the busy timeout, of another schema version, random bytes, or without a view. The intake's
// "&Aceptar" and a review screen's opening each give a message that names the file and the problem, the
// program goes on, the window keeps what was typed, and once the cause is gone the same actions work.
// An open screen whose write fails keeps the edit in its box.
#include <grp.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QToolButton>
#include <QtTest>

#include "engine/database.h"
#include "engine/schema_version.h"
#include "intake/client_intake_form.h"
#include "review/review_screen.h"
#include "support/forms_fixture.h"
#include "support/review_fixture.h"
#include "support/table_dump.h"
#include "toolkit/bound_controls.h"
#include "toolkit/data_bar.h"
#include "toolkit/record_model.h"
#include "toolkit/runtime.h"

namespace {

// Set for a copy of this test that runs as an ordinary user: the superuser writes to read-only files.
constexpr char kUnprivileged[] = "BREZO_TEST_UNPRIVILEGED";

// Another program that holds the file locked until it is told to let go.
class LockHolder {
public:
    LockHolder(const QString &file, const QString &mode) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/lock_holder"), {file, mode});
        locked_ = process_.waitForStarted() && process_.waitForReadyRead(30000) &&
                  process_.readLine() == "locked\n";
    }
    ~LockHolder() { release(); }
    bool locked() const { return locked_; }
    void release() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.write("\n");
        process_.waitForBytesWritten();
        process_.waitForFinished(30000);
    }

private:
    QProcess process_;
    bool locked_ = false;
};

void rawExec(const QString &file, const char *sql) {
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

QToolButton *arrow(review::ReviewScreen &screen, const char *name) {
    for (QToolButton *b : screen.ui().dataBar->findChildren<QToolButton *>())
        if (b->accessibleName() == QString::fromUtf8(name))
            return b;
    return nullptr;
}

} // namespace

class TestReliabilityEnvironment : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        testsupport::flushDeletes();
        engine::DBEngine::instance().setLocation("bd1");
    }

    // At start: the file is broken before the program first opens it. While running: the intake has
    // stored a pair (the engine keeps its connection) when the file breaks under it.
    void brokenFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("problem"); // what the messages must say, besides the file
        QTest::addColumn<bool>("screenOpens");
        QTest::newRow("missing file at start") << "missing" << false << "No se encuentra el archivo" << false;
        QTest::newRow("missing file while running")
            << "missing" << true << "No se encuentra el archivo" << false;
        QTest::newRow("read-only file") << "read-only" << false << "solo lectura" << false;
        QTest::newRow("locked at start") << "exclusive" << false << "bloqueada por otro usuario" << false;
        // Another writer's lock stops writes only: the screen still reads its queue.
        QTest::newRow("locked while running") << "write" << true << "bloqueada por otro usuario" << true;
        const QString newer = QStringLiteral("versión %1 del esquema").arg(engine::kSchemaVersion + 1);
        QTest::newRow("other schema version at start") << "version" << false << newer << false;
        QTest::newRow("other schema version while running") << "version" << true << newer << false;
        QTest::newRow("random bytes at start") << "random" << false << "no es una base de datos" << false;
        QTest::newRow("random bytes while running") << "random" << true << "no es una base de datos" << false;
        QTest::newRow("missing view while running") << "view" << true << "ClientesPendientes" << false;
    }
    void brokenFile() {
        QFETCH(QString, kind);
        QFETCH(bool, running);
        QFETCH(QString, problem);
        QFETCH(bool, screenOpens);
        if (kind == QLatin1String("read-only") && geteuid() == 0 &&
            !qEnvironmentVariableIsSet(kUnprivileged)) {
            // The same row in a copy of this test that gives up the superuser's rights first.
            QProcess copy;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kUnprivileged), QStringLiteral("1"));
            env.insert(QStringLiteral("HOME"), QDir::tempPath());
            copy.setProcessEnvironment(env);
            copy.setProcessChannelMode(QProcess::MergedChannels);
            copy.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("brokenFile:read-only file")});
            QVERIFY(copy.waitForFinished(120000));
            QVERIFY2(copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0,
                     copy.readAll().constData());
            return;
        }

        testsupport::ReviewFixture f;
        const QString file = f.db.path();
        intake::ClientIntakeForm intake(*f.runtime, engine::DBEngine::instance());
        f.runtime->runHandler([&] { intake.show(); });
        intake.ui().box(intake::IntakeField::ClientType)->setText(QStringLiteral("vendedor"));
        intake.ui().box(intake::IntakeField::Name)->setText(QStringLiteral("Íñigo"));
        intake.ui().box(intake::IntakeField::Appraisal)->setText(QStringLiteral("150.000"));
        QStringList typed;
        for (int box = 1; box <= 19; ++box)
            typed << intake.ui().boxes[size_t(box - 1)]->text();
        QFile bytes(file); // the file as it is before anyone opens it, to put back
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        const QByteArray original = bytes.readAll();
        bytes.close();
        if (running) {
            QTest::mouseClick(intake.ui().acceptButton, Qt::LeftButton);
            QCOMPARE(f.lastMessage(), QStringLiteral("Cliente insertado"));
            f.runtime->clearShownMessages();
        }
        const auto clientsBefore = testsupport::tableRows(f.db, "clientes");
        const auto propertiesBefore = testsupport::tableRows(f.db, "propiedades");

        // Break the environment.
        QString viewSql;
        std::unique_ptr<LockHolder> lock;
        if (kind == QLatin1String("missing")) {
            QVERIFY(QFile::remove(file));
        } else if (kind == QLatin1String("read-only")) {
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            QVERIFY2(::access(file.toLocal8Bit().constData(), W_OK) != 0,
                     "the file stays writable for this user");
        } else if (kind == QLatin1String("exclusive") || kind == QLatin1String("write")) {
            lock = std::make_unique<LockHolder>(file, kind);
            QVERIFY(lock->locked());
        } else if (kind == QLatin1String("version")) {
            // In place, as a later program's upgrade would leave it.
            rawExec(file, ("PRAGMA user_version = " + std::to_string(engine::kSchemaVersion + 1)).c_str());
        } else if (kind == QLatin1String("random")) {
            // A new file of random bytes takes the name, as a program saving over it would leave it.
            QByteArray noise(64 * 1024, '\0');
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.data()),
                                                  noise.size() / 4);
            QFile replacement(file + QStringLiteral(".nuevo"));
            QVERIFY(replacement.open(QIODevice::WriteOnly));
            replacement.write(noise);
            replacement.close();
            QVERIFY(::rename(replacement.fileName().toLocal8Bit().constData(),
                             file.toLocal8Bit().constData()) == 0);
        } else if (kind == QLatin1String("view")) {
            viewSql = f.text("SELECT sql FROM sqlite_schema WHERE name = 'ClientesPendientes'");
            f.db.exec("DROP VIEW ClientesPendientes");
        }

        // The intake: the store needs no view; anything else is a message naming the file and the problem.
        QTest::mouseClick(intake.ui().acceptButton, Qt::LeftButton);
        QCOMPARE(f.runtime->shownMessages().size(), size_t(1));
        const QString intakeMessage = f.lastMessage();
        if (kind == QLatin1String("view")) {
            QCOMPARE(intakeMessage, QStringLiteral("Cliente insertado"));
        } else {
            QVERIFY2(intakeMessage.contains(problem) && intakeMessage.contains(file),
                     qPrintable(intakeMessage));
        }
        QVERIFY(intake.isVisible() && !f.runtime->ended());
        for (int box = 1; box <= 19; ++box)
            QCOMPARE(intake.ui().boxes[size_t(box - 1)]->text(), typed[box - 1]);

        // A review screen: no window, a message naming the screen, the file and the problem.
        f.runtime->clearShownMessages();
        review::ReviewScreen &screen = f.open(QStringLiteral("frmClientesPendientes"));
        QCOMPARE(screen.isLoaded(), screenOpens);
        QCOMPARE(f.runtime->shownMessages().size(), size_t(screenOpens ? 0 : 1));
        const QString screenMessage = f.lastMessage();
        QVERIFY2(screenOpens ||
                     (screenMessage.contains(QStringLiteral("Clientes pendientes de aceptación")) &&
                      screenMessage.contains(problem) && screenMessage.contains(file)),
                 qPrintable(screenMessage));
        QVERIFY(!f.runtime->ended() && intake.isVisible());
        if (screen.isLoaded())
            screen.unload();

        // Put right: nothing was stored meanwhile (but the intake's one pair where the view alone was
        // missing), and the same actions now work.
        lock.reset();
        if (kind == QLatin1String("read-only"))
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
        if (kind == QLatin1String("version"))
            rawExec(file, ("PRAGMA user_version = " + std::to_string(engine::kSchemaVersion)).c_str());
        if (kind == QLatin1String("missing") || kind == QLatin1String("random")) {
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(file + QLatin1String(suffix));
            QVERIFY(bytes.open(QIODevice::WriteOnly));
            bytes.write(original);
            bytes.close();
        }
        if (kind == QLatin1String("view"))
            f.db.exec(viewSql.toStdString());
        const qsizetype added = kind == QLatin1String("view") ? 1 : 0;
        if (kind == QLatin1String("missing") || kind == QLatin1String("random")) {
            // The file put back is the one from before the first press.
        } else {
            QCOMPARE(testsupport::tableRows(f.db, "clientes").size(), clientsBefore.size() + added);
            QCOMPARE(testsupport::tableRows(f.db, "propiedades").size(), propertiesBefore.size() + added);
        }
        f.runtime->clearShownMessages();
        QTest::mouseClick(intake.ui().acceptButton, Qt::LeftButton);
        QCOMPARE(f.lastMessage(), QStringLiteral("Cliente insertado"));
        QCOMPARE(f.text("SELECT Tasacion FROM propiedades ORDER BY NumeroPropiedad DESC LIMIT 1"),
                 QStringLiteral("150000"));
        review::ReviewScreen &again = f.open(QStringLiteral("frmClientesPendientes"));
        QVERIFY(again.isVisible());
        QCOMPARE(f.runtime->shownMessages().size(), size_t(1));
    }

    // An open screen with an edited field, and then the environment fails under it.
    void openScreenKeepsEdits_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("locked, moving on") << "locked"
                                           << "bloqueada por otro usuario";
        QTest::newRow("view dropped, accepting") << "view"
                                                 << "ClientesPendientes";
    }
    void openScreenKeepsEdits() {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        testsupport::ReviewFixture f;
        review::ReviewScreen &screen = f.open(QStringLiteral("frmClientesPendientes"));
        const QString key = screen.ui().text(0)->text();
        screen.ui().text(4)->setText(QStringLiteral("Editado")); // Nombre

        std::unique_ptr<LockHolder> lock;
        QString viewSql;
        if (kind == QLatin1String("locked")) {
            lock =
                std::make_unique<LockHolder>(f.db.path(), QStringLiteral("write")); // the screen has it open
            QVERIFY(lock->locked());
            testsupport::userClick(arrow(screen, "Siguiente"));
        } else {
            viewSql = f.text("SELECT sql FROM sqlite_schema WHERE name = 'ClientesPendientes'");
            f.db.exec("DROP VIEW ClientesPendientes");
            testsupport::userClick(screen.ui().acceptButton);
        }
        QCOMPARE(f.runtime->shownMessages().size(), size_t(1));
        QVERIFY2(f.lastMessage().contains(problem), qPrintable(f.lastMessage()));
        QVERIFY(screen.isVisible() && !f.runtime->ended());
        QCOMPARE(screen.ui().text(4)->text(), QStringLiteral("Editado")); // kept in its box...
        QVERIFY(!f.runtime->busy());

        lock.reset();
        if (kind == QLatin1String("locked")) {
            // ...pending, not written, and the bar stayed on its row; the next move writes it.
            QCOMPARE(screen.ui().dataBar->caption(), QStringLiteral("Record: 1"));
            QVERIFY(f.text("SELECT Nombre FROM clientes WHERE NumeroCliente = " + key.toStdString()) !=
                    "Editado");
            testsupport::userClick(arrow(screen, "Siguiente"));
            QCOMPARE(screen.ui().dataBar->caption(), QStringLiteral("Record: 2"));
        } else {
            // ...and in the file: the refresh wrote it before the queue could not be read again.
            f.db.exec(viewSql.toStdString());
            testsupport::userClick(screen.ui().acceptButton);
            QCOMPARE(f.lastMessage(), QStringLiteral("Cliente aceptado"));
        }
        QCOMPARE(f.text("SELECT Nombre FROM clientes WHERE NumeroCliente = " + key.toStdString()),
                 QStringLiteral("Editado"));
    }
};

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsSet(kUnprivileged) && geteuid() == 0) {
        constexpr uid_t kNobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 ||
            geteuid() != kNobody) {
            std::perror("cannot give up the superuser's rights");
            return 1;
        }
    }
    QApplication app(argc, argv);
    TestReliabilityEnvironment test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_reliability_environment.moc"
