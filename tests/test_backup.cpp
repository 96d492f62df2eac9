// Backing up: bd1.mdb copied on its own holds every acknowledged store once the program has been idle a
// moment or has closed the file, and `brezo-db backup` copies a file that other programs keep writing.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>

#include <signal.h>
#include <sqlite3.h>

#include "data/backup_database.h"
#include "data/create_database.h"
#include "engine/database.h"
#include "engine/records/dynaset.h"
#include "engine/records/recordset.h"
#include "engine/sqlite/sqlite_util.h"
#include "intake/client_intake_store.h"
#include "support/forms_fixture.h"
#include "support/program_run.h"
#include "support/queue_sources.h"
#include "support/temp_database.h"
#include "toolkit/idle_checkpoint.h"

namespace {

using engine::SqliteFile;

SqliteFile openFile(const QString &file) {
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    return SqliteFile(db);
}

std::int64_t number(sqlite3 *db, const QString &sql) {
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr);
    const std::int64_t result =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return result;
}

std::int64_t clientsNamed(const QString &file, const QString &name) {
    return number(openFile(file).get(), "SELECT count(*) FROM clientes WHERE Nombre = '" + name + "'");
}

// What a copy of the main file alone, without its -wal, holds: the copy staff make with a file manager.
std::int64_t mainFileAloneHolds(const QString &file, const QString &name) {
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.filePath("bd1.mdb");
    if (!QFile::copy(file, copy))
        return -1;
    return clientsNamed(copy, name);
}

void storeThroughIntake(const QString &name) {
    intake::NewClient client;
    client.type = "comprador";
    client.name = name.toStdString();
    client.age = "40";
    intake::storeClientWithProperty(engine::DBEngine::instance(), client, intake::NewProperty{});
}

// A data bar's edit: the first client of its queue renamed through a dynaset on the engine's connection.
void renameThroughQueue(const QString &name) {
    engine::Dynaset queue(engine::DBEngine::instance().openDatabase("bd1"),
                          testsupport::sources::kClientesPendientes);
    queue.setValue(queue.columnIndex("Nombre"), name.toStdString());
    queue.update();
}

// A table record set on a connection of its own, stored without a transaction of the caller's.
void storeOnOwnConnection(const QString &file, const QString &name) {
    auto db = engine::Database::open(file.toStdString());
    auto clientes = db->openRecordset("clientes");
    clientes->addNew();
    clientes->setField("Nombre", name.toStdString());
    clientes->update();
}

// A program that stores clients one by one (named `name`0, `name`1...), killed once the first is
// acknowledged, before any checkpoint of its own: its stores stay in the WAL file.
bool killedAfterAStore(const QString &file, const QString &name) {
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QCoreApplication::applicationDirPath() + "/intake_store_loop", {file, name});
    return writer.waitForReadyRead(30000) && ::kill(pid_t(writer.processId()), SIGKILL) == 0 &&
           writer.waitForFinished(30000);
}

using Run = testsupport::ProgramRun;
constexpr auto tool = testsupport::runDbTool;

QByteArray contentsOf(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a restore leaves beside the file: the replaced file kept, or its work file.
QStringList restoreLeftovers(const QString &dir) {
    return QDir(dir).entryList({"*sustituido*", "*restaurando*"}, QDir::Files);
}

// lock_holder with the file open as `mode` says, until the object goes.
struct Holder {
    Holder(const QString &file, const QString &mode) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationDirPath() + "/lock_holder", {file, mode});
    }
    ~Holder() {
        process.closeWriteChannel();
        process.waitForFinished(30000);
    }
    bool holding() { return process.waitForReadyRead(30000) && process.readAll().contains("locked"); }
    QProcess process;
};

// bash -c `script` with $1... = `arguments`; $TOOL is brezo-db.
Run shell(const QString &script, const QStringList &arguments = {}) {
    return testsupport::runProgram(
        "bash", QStringList{"-c", "export TOOL=\"$BREZO_DB_TOOL\"\n" + script, "bash"} + arguments);
}

// The files of a folder, by name.
QStringList filesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The kill a copy meets midway: past `bytes` in any file it writes, SIGXFSZ ends the process.
QString killedPast(qint64 bytes) {
    return QString("ulimit -f %1; ").arg(std::max<qint64>(1, bytes / 1024));
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { engine::DBEngine::instance().releaseKeptConnection(); }

    // A store stays in the WAL file through the press (no checkpoint per press) and reaches the main
    // file once the program has been idle a moment.
    void idleProgramFillsMainFile_data() {
        QTest::addColumn<QString>("writer");
        QTest::newRow("intake store") << "intake";
        QTest::newRow("queue edit, as a data bar writes") << "queue";
    }
    void idleProgramFillsMainFile() {
        QFETCH(QString, writer);
        TempDatabase file(TempDatabase::Contents::Demo);
        const auto runtime = testsupport::headlessRuntime();
        engine::DBEngine::instance().setLocation(file.pathStd());
        const QString name = "Guardado " + writer;
        if (writer == "intake")
            storeThroughIntake(name);
        else
            renameThroughQueue(name);
        QCOMPARE(clientsNamed(file.path(), name), std::int64_t(1));
        QCOMPARE(mainFileAloneHolds(file.path(), name), std::int64_t(0));
        QTRY_COMPARE_WITH_TIMEOUT(mainFileAloneHolds(file.path(), name), std::int64_t(1), 20000);
    }

    // Closing the file, however it happens, leaves every store in the main file, also when another
    // program keeps the file open (then SQLite's own checkpoint on the last close does not run).
    void closingFillsMainFile_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("otherProgramOpen");
        QTest::newRow("kept connection let go") << "release" << true;
        QTest::newRow("last holder lets go") << "holder" << true;
        QTest::newRow("program ends") << "end" << true;
        QTest::newRow("kept connection let go, file alone") << "release" << false;
    }
    void closingFillsMainFile() {
        QFETCH(QString, how);
        QFETCH(bool, otherProgramOpen);
        TempDatabase file;
        auto runtime = testsupport::headlessRuntime();
        engine::DBEngine::instance().setLocation(file.pathStd());
        SqliteFile other;
        if (otherProgramOpen) {
            other = openFile(file.path());
            QCOMPARE(number(other.get(), "SELECT count(*) FROM clientes"),
                     std::int64_t(0)); // now it holds the WAL index
        }
        const QString name = "Al cerrar " + how;
        if (how == "holder") {
            storeOnOwnConnection(file.path(), name); // the only holder drops it on return
        } else {
            storeThroughIntake(name);
            QCOMPARE(mainFileAloneHolds(file.path(), name), std::int64_t(0));
            if (how == "release")
                engine::DBEngine::instance().releaseKeptConnection();
            else
                runtime.reset(); // the kept connection itself stays open
        }
        QCOMPARE(mainFileAloneHolds(file.path(), name), std::int64_t(1));
        if (!otherProgramOpen) {
            const QFileInfo wal(file.path() + "-wal");
            QVERIFY2(!wal.exists() || wal.size() == 0, qPrintable(QString::number(wal.size())));
        }
    }

    // A reader still in a snapshot older than the store holds the checkpoint back without making it
    // wait; the program tries again while idle, with no further write, and gets there once it ends.
    void oldSnapshotIsWaitedOutWhileIdle() {
        TempDatabase file;
        const auto runtime = testsupport::headlessRuntime();
        auto &dbEngine = engine::DBEngine::instance();
        dbEngine.setLocation(file.pathStd());
        SqliteFile reader = openFile(file.path());
        QCOMPARE(
            sqlite3_exec(reader.get(), "BEGIN; SELECT count(*) FROM clientes", nullptr, nullptr, nullptr),
            SQLITE_OK);
        storeThroughIntake("Tras la instantánea");
        QVERIFY(!dbEngine.checkpointWritten());
        QVERIFY(dbEngine.openDatabase("bd1")->writtenSinceCheckpoint());
        QTest::qWait(toolkit::IdleCheckpoint::kIdleMs * 2); // the idle checkpoint meets the reader too
        QCOMPARE(mainFileAloneHolds(file.path(), "Tras la instantánea"), std::int64_t(0));
        QCOMPARE(sqlite3_exec(reader.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        QTRY_COMPARE_WITH_TIMEOUT(mainFileAloneHolds(file.path(), "Tras la instantánea"), std::int64_t(1),
                                  30000);
        QVERIFY(!dbEngine.openDatabase("bd1")->writtenSinceCheckpoint());
        QVERIFY(dbEngine.checkpointWritten());
    }

    // A program killed before its idle checkpoint leaves its stores in the WAL file, and another program
    // holding the file keeps SQLite's checkpoint on the last close from running: a program that has the
    // file open carries them over once idle a moment, though it wrote nothing; one that opens the file
    // carries them at once.
    void storesOfAKilledProgramReachTheMainFile_data() {
        QTest::addColumn<bool>("openBefore");
        QTest::newRow("a program open meanwhile, writing nothing") << true;
        QTest::newRow("a program opening the file after") << false;
    }
    void storesOfAKilledProgramReachTheMainFile() {
        QFETCH(bool, openBefore);
        TempDatabase file;
        const auto runtime = testsupport::headlessRuntime();
        engine::DBEngine::instance().setLocation(file.pathStd());
        const SqliteFile holder = openFile(file.path());
        QCOMPARE(number(holder.get(), "SELECT count(*) FROM clientes"), std::int64_t(0));
        if (openBefore)
            engine::DBEngine::instance().openDatabase("bd1");
        QVERIFY(killedAfterAStore(file.path(), "Muerto"));
        QCOMPARE(clientsNamed(file.path(), "Muerto0"), std::int64_t(1));
        QCOMPARE(mainFileAloneHolds(file.path(), "Muerto0"), std::int64_t(0));
        if (openBefore) {
            QTRY_COMPARE_WITH_TIMEOUT(mainFileAloneHolds(file.path(), "Muerto0"), std::int64_t(1), 20000);
        } else {
            const auto opened = engine::DBEngine::instance().openDatabase("bd1");
            QCOMPARE(mainFileAloneHolds(file.path(), "Muerto0"), std::int64_t(1));
        }
    }

    // The copy is one moment of a file that another program keeps writing: it opens, passes the check
    // tool, holds every store acknowledged before the backup began, and each client with its property.
    void backupWhileAnotherProgramWrites() {
        QTemporaryDir dir;
        const QString file = dir.filePath("bd1.mdb");
        const QString copy = dir.filePath("copia.mdb");
        const std::int64_t bulk = 20000; // some thousands of pages: the copy takes many steps
        QCOMPARE(tool({"bulk", file, "--clients", QString::number(bulk)}).exitCode, 0);

        QProcess writer;
        QVERIFY(testsupport::startIntakeWriter(writer, file, 1000000, "W"));
        const SqliteFile live = openFile(file);
        QTRY_VERIFY_WITH_TIMEOUT(number(live.get(), "SELECT count(*) FROM clientes") > bulk + 50, 60000);

        const std::int64_t acknowledged = number(live.get(), "SELECT count(*) FROM clientes");
        const Run backup = tool({"backup", file, copy});
        const bool stillWriting = writer.state() == QProcess::Running;
        writer.kill();
        writer.waitForFinished();
        QVERIFY(stillWriting);
        QCOMPARE(backup.exitCode, 0);
        QVERIFY2(backup.out.contains("copia comprobada"), qPrintable(backup.out));

        const Run check = tool({"check", copy});
        QVERIFY2(check.exitCode == 0 && check.out.contains("Resultado: correcta"), qPrintable(check.out));
        const SqliteFile copied = openFile(copy);
        const std::int64_t clients = number(copied.get(), "SELECT count(*) FROM clientes");
        QVERIFY2(clients >= acknowledged, qPrintable(QString("%1 < %2").arg(clients).arg(acknowledged)));
        QCOMPARE(number(copied.get(), "SELECT count(*) FROM propiedades"), clients);
        // The writer's clients in the copy are its first ones, none missing: W0 .. W(n-1).
        const std::int64_t written = clients - bulk;
        QCOMPARE(number(copied.get(), "SELECT count(*) FROM clientes WHERE Nombre GLOB 'W[0-9]*' AND "
                                      "CAST(substr(Nombre, 2) AS INTEGER) < " +
                                          QString::number(written)),
                 written);
    }

    // The copy tells how far it has come: pages of the file's page count, never backwards, up to all of
    // them, which is the copy's size.
    void backupTellsPagesDone() {
        QTemporaryDir dir;
        const QString file = dir.filePath("bd1.mdb");
        QCOMPARE(tool({"bulk", file, "--clients", "8000"}).exitCode, 0);
        std::vector<data::Progress> heard;
        const data::BackupReport report =
            data::backupDatabase(file.toStdString(), dir.filePath("copia.mdb").toStdString(),
                                 [&heard](const data::Progress &progress) { heard.push_back(progress); });
        QVERIFY(report.pages > 256); // more than one step
        QVERIFY(heard.size() >= 2);
        std::int64_t before = 0;
        for (const data::Progress &progress : heard) {
            QCOMPARE(progress.what, std::string("páginas"));
            QCOMPARE(progress.total, report.pages);
            QVERIFY(progress.done >= before && progress.done <= progress.total);
            before = progress.done;
        }
        QCOMPARE(heard.back().done, report.pages);
        QVERIFY(heard.front().done < report.pages);
    }

    // A restore is refused, the file left as it was and nothing left beside it, while another program
    // has the file open (busy or idle: it would go on with the replaced file) and when the copy fails
    // its check.
    void restoreRefused_data() {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("copyFault");
        QTest::addColumn<QString>("said");
        QTest::newRow("abierto en otro programa, sin hacer nada") << "idle"
                                                                  << ""
                                                                  << "está abierto en otro programa";
        QTest::newRow("abierto en otro programa, escribiendo") << "write"
                                                               << ""
                                                               << "está abierto en otro programa";
        // Its WAL index in its own memory: the file's lock is all there is to see, none on the -shm.
        QTest::newRow("abierto en otro programa, en exclusiva") << "exclusive"
                                                                << ""
                                                                << "está abierto en otro programa";
        QTest::newRow("copia con recuentos mal")
            << ""
            << "UPDATE recuentos SET filas = filas + 1 WHERE vista = 'ClientesPendientes'"
            << "La copia 'COPY' no está en buen estado (recuentos dice";
        QTest::newRow("copia que no es una base de datos") << ""
                                                           << "garbage"
                                                           << "La copia 'COPY' no está en buen estado";
    }
    void restoreRefused() {
        QFETCH(QString, holder);
        QFETCH(QString, copyFault);
        QFETCH(QString, said);
        TempDatabase file(TempDatabase::Contents::Demo);
        const QString copy = file.dir() + "/copia.mdb";
        QCOMPARE(tool({"backup", file.path(), copy}).exitCode, 0);
        storeOnOwnConnection(file.path(), "Tras la copia");
        if (copyFault == "garbage") {
            QFile damaged(copy);
            QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write(QByteArray(8192, 'x'));
        } else if (!copyFault.isEmpty()) {
            QCOMPARE(
                sqlite3_exec(openFile(copy).get(), copyFault.toUtf8().constData(), nullptr, nullptr, nullptr),
                SQLITE_OK);
        }
        const QByteArray before = contentsOf(file.path()), walBefore = contentsOf(file.path() + "-wal");
        std::unique_ptr<Holder> other;
        if (!holder.isEmpty()) {
            other = std::make_unique<Holder>(file.path(), holder);
            QVERIFY(other->holding());
        }

        const Run restore = tool({"restore", copy, file.path()});
        QCOMPARE(restore.exitCode, 1);
        QVERIFY2(restore.err.contains(QString(said).replace("COPY", copy)), qPrintable(restore.err));
        QCOMPARE(contentsOf(file.path()), before);
        QCOMPARE(contentsOf(file.path() + "-wal"), walBefore);
        QCOMPARE(restoreLeftovers(file.dir()), QStringList());
        other.reset();
        QCOMPARE(clientsNamed(file.path(), "Tras la copia"), std::int64_t(1));
    }

    // A program that opened the file before the restore and holds no lock (a sqlite3 shell started
    // earlier, which then stores a client), or one that opens and reads it again and again meanwhile:
    // the restore never leaves them a mix of two files. The file passes check afterwards, holds the
    // copy's clients and, if it was stored, the other program's one; no read found the file damaged.
    void restoreBesideProgramsThatOpenedBefore_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("opened before, storing after") << "opened";
        QTest::newRow("opening and reading in a loop") << "loop";
    }
    void restoreBesideProgramsThatOpenedBefore() {
        QFETCH(QString, mode);
        TempDatabase file(TempDatabase::Contents::Demo);
        const QString copy = file.dir() + "/copia.mdb";
        QCOMPARE(tool({"backup", file.path(), copy}).exitCode, 0);
        storeOnOwnConnection(file.path(), "Tras la copia");
        const std::int64_t copied = number(openFile(copy).get(), "SELECT count(*) FROM clientes");

        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QCoreApplication::applicationDirPath() + "/lock_holder", {file.path(), mode});
        QVERIFY(other.waitForReadyRead(30000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("opened"));
        const Run restore = tool({"restore", copy, file.path()});

        bool stored = false;
        if (mode == "opened") {
            other.write("Del otro programa\n");
            QVERIFY(other.waitForReadyRead(30000));
            const QByteArray said = other.readLine().trimmed();
            stored = said == "stored";
            QVERIFY2(stored || said.startsWith("refused"), said.constData());
            other.write("\n");
        } else {
            QTest::qWait(200);
            other.write("fin\n");
            QVERIFY(other.waitForReadyRead(30000));
            const QByteArray said = other.readLine().trimmed();
            QVERIFY2(said.contains("damaged 0"), said.constData());
        }
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(30000));

        const Run check = tool({"check", file.path()});
        QVERIFY2(check.exitCode == 0, qPrintable(restore.out + restore.err + check.out));
        if (restore.exitCode == 0) {
            QCOMPARE(clientsNamed(file.path(), "Tras la copia"), std::int64_t(0));
            QCOMPARE(number(openFile(file.path()).get(), "SELECT count(*) FROM clientes"),
                     copied + (stored ? 1 : 0));
        } else {
            QVERIFY2(restore.err.contains("está abierto en otro programa") ||
                         restore.err.contains("bloqueada"),
                     qPrintable(restore.err));
            QCOMPARE(clientsNamed(file.path(), "Tras la copia"), std::int64_t(1));
        }
        QCOMPARE(clientsNamed(file.path(), "Del otro programa"), std::int64_t(stored ? 1 : 0));
    }

    // A copy killed midway (here by the size limit's SIGXFSZ) leaves nothing under the name asked for,
    // whatever the command: the next one succeeds and no work file stays (upgrade's copy of the old
    // version: test_upgrade).
    void killedCopyLeavesNoFile_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("backup") << "backup";
        QTest::newRow("restore, the replaced file kept") << "restore";
    }
    void killedCopyLeavesNoFile() {
        QFETCH(QString, command);
        QTemporaryDir dir;
        const QString file = dir.filePath("bd1.mdb");
        QCOMPARE(tool({"bulk", file, "--clients", "3000"}).exitCode, 0);
        const QString copy = dir.filePath("copia.mdb");
        if (command == "restore")
            QCOMPARE(tool({"backup", file, copy}).exitCode, 0);
        const QStringList arguments =
            command == "backup" ? QStringList{"backup", file, copy} : QStringList{"restore", copy, file};
        const QStringList before = filesIn(dir.path());
        const Run killed = shell(killedPast(QFileInfo(file).size() / 2) + "exec \"$TOOL\" \"$@\"", arguments);
        QVERIFY2(killed.exitCode != 0, qPrintable(killed.out + killed.err));
        // Nothing new under a copy's name: at most the work file of the copy that was killed.
        for (const QString &name : filesIn(dir.path()))
            QVERIFY2(before.contains(name) || name.contains(".parcial-") ||
                         before.contains(name.chopped(4)), // a -wal or -shm of a file that was there
                     qPrintable(name));
        QVERIFY(QFile::exists(file));

        const Run again = tool(arguments);
        QVERIFY2(again.exitCode == 0, qPrintable(again.out + again.err));
        QCOMPARE(QDir(dir.path()).entryList({"*.parcial-*"}, QDir::Files), QStringList());
        QVERIFY(tool({"check", command == "backup" ? copy : file}).exitCode == 0);
    }

    // A name is a file's name, never a SQLite URI: "file:otra.mdb" is a new file of that name, and
    // otra.mdb beside it is left alone, whatever the command.
    void uriLikeNamesAreFileNames_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("backup to file:") << "backup";
        QTest::newRow("create file:") << "create";
        QTest::newRow("restore into file:") << "restore";
    }
    void uriLikeNamesAreFileNames() {
        QFETCH(QString, command);
        TempDatabase file(TempDatabase::Contents::Demo);
        const QString dir = file.dir();
        QCOMPARE(tool({"backup", file.path(), dir + "/otra.mdb"}).exitCode, 0);
        storeOnOwnConnection(dir + "/otra.mdb", "Solo en otra");
        const QByteArray other = contentsOf(dir + "/otra.mdb");
        QVERIFY(!other.isEmpty());
        QString script = "cd \"$1\" && ";
        if (command == "backup")
            script += "\"$TOOL\" backup \"$2\" file:otra.mdb";
        else if (command == "create")
            script += "\"$TOOL\" create file:otra.mdb";
        else
            script += "cp otra.mdb file:otra.mdb && \"$TOOL\" restore \"$2\" file:otra.mdb";
        const Run run = shell(script, {dir, file.path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QCOMPARE(contentsOf(dir + "/otra.mdb"), other);
        QVERIFY(QFile::exists(dir + "/file:otra.mdb"));
        QVERIFY(tool({"check", dir + "/file:otra.mdb"}).exitCode == 0);
        if (command != "create")
            QCOMPARE(clientsNamed(dir + "/file:otra.mdb", "Solo en otra"), std::int64_t(0));
    }

    // A full disk while restoring: the message names the file that could not be written and says the
    // disk is full (never SQLite's "not an error", never blaming the copy); the file is as it was. On a
    // small tmpfs of its own when this test may mount one (a user namespace), else under a file-size
    // limit, which is said as such.
    void fullDiskDuringRestore() {
        TempDatabase file(TempDatabase::Contents::Demo);
        QCOMPARE(tool({"bulk", file.path(), "--clients", "3000"}).exitCode, 0);
        const QString copy = file.dir() + "/copia.mdb";
        QCOMPARE(tool({"backup", file.path(), copy}).exitCode, 0);
        // Both files and their indexes (-shm) fit; the replaced file's copy, kept first, does not.
        const qint64 room = QFileInfo(file.path()).size() + QFileInfo(copy).size() + 256 * 1024;
        const QString restoreThere =
            "cp \"$2\" \"$3\" \"$1\"/ && before=$(md5sum < \"$1/bd1.mdb\") && "
            "(LIMIT exec \"$TOOL\" restore \"$1/copia.mdb\" \"$1/bd1.mdb\"); "
            "echo \"status $?\"; [ \"$before\" = \"$(md5sum < \"$1/bd1.mdb\")\" ] && "
            "echo igual";
        const QString full = file.dir() + "/lleno";
        QVERIFY(QDir().mkpath(full));
        Run run = shell(QString("unshare -rm bash -c 'mount -t tmpfs -o size=%1 none \"$1\" || exit 99; %2' "
                                "bash \"$@\"")
                            .arg(room)
                            .arg(QString(restoreThere).replace("LIMIT", "")),
                        {full, file.path(), copy});
        QString says = "disco lleno";
        if (!run.out.contains("status")) {
            // No namespace to mount in: a file-size limit instead, below the replaced file's copy.
            run =
                shell(QString(restoreThere)
                          .replace("LIMIT", "trap '' XFSZ; " + killedPast(QFileInfo(file.path()).size() / 2)),
                      {full, file.path(), copy});
            says = "supera el tamaño de archivo permitido";
        }
        QVERIFY2(run.out.contains("status 1"), qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains("igual"), qPrintable(run.out + run.err));
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        QVERIFY2(!run.err.contains("not an error"), qPrintable(run.err));
        QVERIFY2(!run.err.contains("copia.mdb"), qPrintable(run.err));
        QVERIFY2(run.err.contains("/bd1"), qPrintable(run.err));
    }

    // A copy on read-only media (a write-protected stick, a disc) is checked and restored from there.
    void copyOnReadOnlyMedia() {
        TempDatabase file(TempDatabase::Contents::Demo);
        const QString media = file.dir() + "/medio";
        QVERIFY(QDir().mkpath(media));
        QCOMPARE(tool({"backup", file.path(), media + "/copia.mdb"}).exitCode, 0);
        storeOnOwnConnection(file.path(), "Tras la copia");
        const QString mounted = file.dir() + "/montado";
        QVERIFY(QDir().mkpath(mounted));
        const Run run =
            shell("unshare -rm bash -c 'mount --bind -o ro \"$1\" \"$2\" || exit 99; "
                  "touch \"$2/x\" 2>/dev/null && exit 98; "
                  "\"$TOOL\" check \"$2/copia.mdb\" && \"$TOOL\" restore \"$2/copia.mdb\" \"$3\"' "
                  "bash \"$@\"",
                  {media, mounted, file.path()});
        if (run.exitCode == 99 || run.exitCode == 98)
            QSKIP("no mount namespace here to make read-only media");
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains("Resultado: correcta"), qPrintable(run.out));
        QCOMPARE(clientsNamed(file.path(), "Tras la copia"), std::int64_t(0));
    }

    // A restore puts the copy in place and keeps the file it replaced beside it, with the stores still
    // in its WAL file (a program killed before its checkpoint), under a name with the date and time;
    // a second restore in the same second keeps its own and overwrites none. Both pass check.
    void restoreKeepsTheReplacedFile() {
        TempDatabase file(TempDatabase::Contents::Demo);
        const QString copy = file.dir() + "/copia.mdb";
        QCOMPARE(tool({"backup", file.path(), copy}).exitCode, 0);
        QVERIFY(killedAfterAStore(file.path(), "Muerto"));
        QCOMPARE(mainFileAloneHolds(file.path(), "Muerto0"), std::int64_t(0)); // in the WAL file only

        QStringList kept;
        for (int round = 0; round < 2; ++round) {
            const Run restore = tool({"restore", copy, file.path()});
            QVERIFY2(restore.exitCode == 0, qPrintable(restore.out + restore.err));
            QVERIFY2(restore.out.contains("Resultado: correcta"), qPrintable(restore.out));
            const QRegularExpressionMatch match =
                QRegularExpression("se guarda en '([^']+)'").match(restore.out);
            QVERIFY2(match.hasMatch(), qPrintable(restore.out));
            kept << match.captured(1);
            QVERIFY2(QRegularExpression("/bd1-sustituido-\\d{8}-\\d{6}(-\\d+)?\\.mdb$")
                         .match(kept.last())
                         .hasMatch(),
                     qPrintable(kept.last()));
            QCOMPARE(clientsNamed(file.path(), "Muerto0"), std::int64_t(0));
            QCOMPARE(number(openFile(file.path()).get(), "SELECT count(*) FROM clientes"),
                     number(openFile(copy).get(), "SELECT count(*) FROM clientes"));
        }
        QVERIFY(kept[0] != kept[1]);
        QCOMPARE(QDir(file.dir()).entryList({"*restaurando*"}, QDir::Files), QStringList());
        QCOMPARE(clientsNamed(kept[0], "Muerto0"), std::int64_t(1));
        QCOMPARE(clientsNamed(kept[1], "Muerto0"), std::int64_t(0));
        for (const QString &replaced : kept) {
            const Run check = tool({"check", replaced});
            QVERIFY2(check.exitCode == 0, qPrintable(check.out));
        }
    }

    // Nothing is copied, and nothing is overwritten or left behind, when the command cannot be done.
    void backupRefused_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("said");
        QTest::newRow("copy already there") << "dest"
                                            << "'DEST' ya existe; no se sobrescribe";
        QTest::newRow("file missing") << "missing"
                                      << "No se encuentra el archivo de base de datos";
        QTest::newRow("not the agency's file") << "foreign"
                                               << "no es una base de datos de la agencia";
        QTest::newRow("another file's WAL beside the copy") << "wal"
                                                            << "queda el archivo";
        QTest::newRow("another file's shared memory beside the copy") << "shm"
                                                                      << "queda el archivo";
        QTest::newRow("another file's journal beside the copy") << "journal"
                                                                << "queda el archivo";
    }
    void backupRefused() {
        QFETCH(QString, setup);
        QFETCH(QString, said);
        TempDatabase file(TempDatabase::Contents::Demo);
        const QString dest = file.dir() + "/copia.mdb";
        QString source = file.path();
        const QByteArray kept = "no tocar";
        // A file beside the copy: "dest" is the copy itself, the others its companions (DEST-wal...).
        const QString beside = setup == "dest" ? dest : dest + '-' + setup;
        const bool companion = setup == "wal" || setup == "shm" || setup == "journal";
        if (setup == "dest" || companion) {
            QFile existing(beside);
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write(kept);
        } else if (setup == "missing") {
            source = file.dir() + "/otra.mdb";
        } else {
            QCOMPARE(
                sqlite3_exec(openFile(source).get(), "PRAGMA application_id = 5", nullptr, nullptr, nullptr),
                SQLITE_OK);
        }
        const Run backup = tool({"backup", source, dest});
        QCOMPARE(backup.exitCode, 1);
        QVERIFY2(backup.err.contains(QString(said).replace("DEST", dest)), qPrintable(backup.err));
        if (setup == "dest")
            QCOMPARE(contentsOf(dest), kept);
        else
            QVERIFY(!QFile::exists(dest));
        if (companion)
            QCOMPARE(contentsOf(beside), kept);
    }
};

QTEST_MAIN(TestBackup)
#include "test_backup.moc"
