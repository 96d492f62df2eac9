// The "Copia de seguridad" window: a copy made now on a worker thread, listed with its check; the
// automatic copy at the first login of a day, and the rotation that keeps the days asked.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include "app/access_codes.h"
#include "app/program_settings.h"
#include "backup/backup_copies.h"
#include "backup/backup_form.h"
#include "data/check_database.h"
#include "engine/database.h"
#include "program_windows.h"
#include "support/app_fixture.h"
#include "support/forms_fixture.h"
#include "support/program_run.h"
#include "support/temp_database.h"
#include "toolkit/translations.h"

using backup::BackupForm;
using backup::CopyKind;
using testsupport::userClick;

namespace {

const QDate kDay(2026, 12, 14);

QDateTime at(const QDate &day, const QString &time) {
    return QDateTime(day, QTime::fromString(time, QStringLiteral("HH:mm:ss")));
}

QString accessibleName(QWidget *widget) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

QStringList cellsOfRow(QTableWidget *table, int row) {
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column)
        cells << table->item(row, column)->text();
    return cells;
}

// The files of a folder, by name.
QStringList filesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestBackupWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempSettings> settings_;
    std::unique_ptr<TempDatabase> db_;
    std::unique_ptr<toolkit::Runtime> rt_;
    std::unique_ptr<BackupForm> form_;
    QTemporaryDir copies_;

    QString folder() const { return copies_.filePath(QStringLiteral("copias")); }
    QString settingsFile() const { return settings_->path() + QStringLiteral("/backup.conf"); }

    // Waits for the running copy to end; whether it was made.
    static bool waitForCopy(BackupForm &form) {
        QSignalSpy finished(&form, &BackupForm::copyFinished);
        if (!form.copying() && finished.isEmpty())
            return false;
        if (!finished.wait(120000))
            return false;
        return finished.takeFirst().at(0).toBool();
    }

private slots:
    void initTestCase() { QVERIFY(toolkit::installSpanishTranslation()); }

    void init() {
        settings_ = std::make_unique<testsupport::TempSettings>();
        db_ = std::make_unique<TempDatabase>(TempDatabase::Contents::Demo);
        engine::DBEngine::instance().setLocation(db_->pathStd());
        rt_ = testsupport::headlessRuntime();
        form_ = std::make_unique<BackupForm>(*rt_, engine::DBEngine::instance(), settingsFile());
        form_->setFolder(folder());
    }

    void cleanup() {
        form_.reset();
        rt_.reset();
        engine::DBEngine::instance().releaseKeptConnection();
        engine::DBEngine::instance().setLocation("bd1");
        db_.reset();
        settings_.reset();
        testsupport::flushDeletes();
        for (const QString &file : filesIn(folder()))
            QFile::remove(QDir(folder()).filePath(file));
    }

    // The rule alone, as a table: which automatic copies go, given the folder's files and the days kept.
    void rotation_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("keepDays");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QString>("justMade");
        const QStringList threeDays = {"auto-bd1-2026-12-12-090000.mdb", "auto-bd1-2026-12-13-090000.mdb",
                                       "auto-bd1-2026-12-14-090000.mdb"};
        QStringList twentyDays, sixOldest;
        for (int i = 0; i < 20; ++i) {
            const QString file =
                backup::copyFileName({CopyKind::Automatic, "bd1", at(kDay.addDays(-i), "08:30:00")});
            twentyDays << file;
            if (i >= 14)
                sixOldest << file;
        }
        sixOldest.sort();
        QTest::newRow("off") << threeDays << 0 << QStringList{} << QString();
        QTest::newRow("1 day") << threeDays << 1 << threeDays.mid(0, 2) << QString();
        QTest::newRow("14 days, fewer days in the folder") << threeDays << 14 << QStringList{} << QString();
        QTest::newRow("14 days of 20") << twentyDays << 14 << sixOldest << QString();
        QTest::newRow("several on one day, all kept or all gone")
            << QStringList{"auto-bd1-2026-12-13-090000.mdb", "auto-bd1-2026-12-13-120000.mdb",
                           "auto-bd1-2026-12-14-090000.mdb", "auto-bd1-2026-12-14-100000.mdb",
                           "auto-bd1-2026-12-14-100000-2.mdb"}
            << 1 << QStringList{"auto-bd1-2026-12-13-090000.mdb", "auto-bd1-2026-12-13-120000.mdb"}
            << QString();
        QTest::newRow("days counted where copies were made (the office closed a week)")
            << QStringList{"auto-bd1-2026-11-30-090000.mdb", "auto-bd1-2026-12-01-090000.mdb",
                           "auto-bd1-2026-12-14-090000.mdb"}
            << 2 << QStringList{"auto-bd1-2026-11-30-090000.mdb"} << QString();
        QTest::newRow("hand-made older ones stay")
            << QStringList{"bd1-2026-01-01-090000.mdb", "bd1-2026-12-01-090000.mdb",
                           "auto-bd1-2026-12-13-090000.mdb", "auto-bd1-2026-12-14-090000.mdb"}
            << 1 << QStringList{"auto-bd1-2026-12-13-090000.mdb"} << QString();
        QTest::newRow("unrelated files untouched") << QStringList{"notas.txt",
                                                                  "bd1.mdb",
                                                                  "auto-bd1.mdb",
                                                                  "auto-bd1-2026-13-45-990000.mdb",
                                                                  "auto-bd1-2026-12-01-090000.mdb.txt",
                                                                  "auto-otra-2026-12-01-090000.mdb",
                                                                  "auto-bd1-2026-12-14-090000.mdb"}
                                                   << 1 << QStringList{} << QString();
        // The clock set back: the copy just made is named days before the others, yet stays, and holds
        // one of the days kept.
        QTest::newRow("copy just made with the clock behind")
            << QStringList{"auto-bd1-2026-12-12-090000.mdb", "auto-bd1-2026-12-13-090000.mdb",
                           "auto-bd1-2026-12-14-090000.mdb", "auto-bd1-2026-11-01-090000.mdb"}
            << 2 << QStringList{"auto-bd1-2026-12-12-090000.mdb", "auto-bd1-2026-12-13-090000.mdb"}
            << "auto-bd1-2026-11-01-090000.mdb";
        QTest::newRow("one day kept: only the copy just made")
            << threeDays << 1 << threeDays.mid(0, 2) << threeDays[2];
    }
    void rotation() {
        QFETCH(QStringList, files);
        QFETCH(int, keepDays);
        QFETCH(QStringList, removed);
        QFETCH(QString, justMade);
        QCOMPARE(backup::copiesToRemove(files, QStringLiteral("bd1"), keepDays, justMade), removed);
    }

    void copyNames_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("sequence");
        QTest::addColumn<QString>("file");
        QTest::newRow("by hand") << int(CopyKind::ByHand) << 1 << "bd1-2026-12-14-093005.mdb";
        QTest::newRow("automatic") << int(CopyKind::Automatic) << 1 << "auto-bd1-2026-12-14-093005.mdb";
        QTest::newRow("second in the same second")
            << int(CopyKind::ByHand) << 2 << "bd1-2026-12-14-093005-2.mdb";
    }
    void copyNames() {
        QFETCH(int, kind);
        QFETCH(int, sequence);
        QFETCH(QString, file);
        const backup::CopyName name{CopyKind(kind), "bd1", at(kDay, "09:30:05")};
        QCOMPARE(backup::copyFileName(name, sequence), file);
        const std::optional<backup::CopyName> read = backup::parseCopyName(file);
        QVERIFY(read);
        QCOMPARE(int(read->kind), kind);
        QCOMPARE(read->database, QStringLiteral("bd1"));
        QCOMPARE(read->made, name.made);
    }

    // "Hacer copia ahora": one copy (a second press while it runs makes none), in the folder, which is
    // created; it passes the check, is listed with its check's result, and the bar ends full. On a
    // server the copy is its data in a file of the same schema, and the window names pg_dump.
    void copyNowMakesACheckedCopy() {
        form_->show();
        QVERIFY(!QDir(folder()).exists());
        userClick(form_->ui().copyNowButton);
        QVERIFY(form_->copying());
        QVERIFY(!form_->ui().copyNowButton->isEnabled());
        form_->copyNow(); // the press that the disabled button would not let through
        QVERIFY(waitForCopy(*form_));
        QVERIFY(!form_->copying());

        const QStringList files = filesIn(folder());
        QCOMPARE(files.size(), 1);
        QVERIFY(backup::parseCopyName(files[0]));
        QCOMPARE(int(backup::parseCopyName(files[0])->kind), int(CopyKind::ByHand));
        const QString copy = QDir(folder()).filePath(files[0]);
        const data::CheckReport report = data::checkDatabase(copy.toStdString());
        QVERIFY2(report.ok, report.lines.empty() ? "" : report.lines.back().c_str());
        auto copied = engine::Database::open(copy.toStdString());
        QCOMPARE(copied->queryValue("SELECT count(*) FROM clientes"),
                 std::optional<engine::Value>(db_->scalar("SELECT count(*) FROM clientes")));

        QTableWidget *table = form_->ui().copies;
        QCOMPARE(table->rowCount(), 1);
        const QStringList cells = cellsOfRow(table, 0);
        QCOMPARE(cells[1], QStringLiteral("a mano"));
        QCOMPARE(cells[3], QStringLiteral("correcta"));
        QVERIFY(!cells[2].isEmpty());
        QProgressBar *bar = form_->ui().progress;
        QVERIFY(bar->maximum() > 1); // the pages (or rows) counted, not a bare busy bar
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(form_->ui().copyNowButton->isEnabled());
        QVERIFY(rt_->shownMessages().empty());

        const QString howTo = form_->ui().howTo->text();
        QCOMPARE(howTo.contains(QStringLiteral("brezo-db restore COPIA ARCHIVO")), !TempDatabase::onServer());
        QCOMPARE(howTo.contains(QStringLiteral("brezo-db migrate COPIA CONEXIÓN")), TempDatabase::onServer());
        QCOMPARE(howTo.contains(QStringLiteral("pg_dump -Fc '%1' > brezo.dump").arg(db_->path())),
                 TempDatabase::onServer());
    }

    // The list: the copies of the folder only, newest first; a copy found there that no check of this
    // program ran is said to be unchecked; the screen reader hears each control's name.
    void listShowsTheFolder() {
        SKIP_ON_SERVER();
        QDir().mkpath(folder());
        QFile::copy(db_->path(), QDir(folder()).filePath(QStringLiteral("bd1-2026-12-01-100000.mdb")));
        QFile::copy(db_->path(), QDir(folder()).filePath(QStringLiteral("auto-bd1-2026-12-02-080000.mdb")));
        QFile note(QDir(folder()).filePath(QStringLiteral("notas.txt")));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.close();
        form_->show();
        QTableWidget *table = form_->ui().copies;
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(cellsOfRow(table, 0)[0], QStringLiteral("02/12/2026 08:00:00"));
        QCOMPARE(cellsOfRow(table, 0)[1], QStringLiteral("automática"));
        QCOMPARE(cellsOfRow(table, 0)[3], QStringLiteral("sin comprobar"));
        QCOMPARE(cellsOfRow(table, 1)[1], QStringLiteral("a mano"));
        QCOMPARE(cellsOfRow(table, 1)[3], QStringLiteral("sin comprobar"));
        QCOMPARE(accessibleName(table), QStringLiteral("Copias en la carpeta"));
        QCOMPARE(accessibleName(form_->ui().progress), QStringLiteral("Progreso de la copia"));
        QCOMPARE(accessibleName(form_->ui().keepDays), QStringLiteral("Días que se conservan"));
        QCOMPARE(accessibleName(form_->ui().folder), QStringLiteral("Carpeta de las copias"));
        QCOMPARE(form_->ui().folder->text(), QDir::toNativeSeparators(folder()));
        QCOMPARE(form_->window()->windowTitle(), QStringLiteral("Copia de seguridad"));
    }

    // "Comprobar copia" on a copy found in the folder: checked in the background, its result listed
    // and kept for the next time the window lists it.
    void checkChosenCopy_data() {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("result");
        QTest::newRow("a good copy") << false << "correcta";
        QTest::newRow("a damaged copy") << true << "con errores";
    }
    void checkChosenCopy() {
        SKIP_ON_SERVER();
        QFETCH(bool, damaged);
        QFETCH(QString, result);
        QDir().mkpath(folder());
        const QString copy = QDir(folder()).filePath(QStringLiteral("bd1-2026-12-01-100000.mdb"));
        QVERIFY(QFile::copy(db_->path(), copy));
        if (damaged) {
            QFile file(copy);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(file.size() / 2);
            file.write(QByteArray(8192, '\x5a'));
        }
        form_->show();
        QTableWidget *table = form_->ui().copies;
        QCOMPARE(cellsOfRow(table, 0)[3], QStringLiteral("sin comprobar"));
        QVERIFY(!form_->ui().checkButton->isEnabled());
        table->selectRow(0);
        QSignalSpy checked(form_.get(), &BackupForm::checkFinished);
        userClick(form_->ui().checkButton);
        QVERIFY(form_->copying());
        QVERIFY(!form_->ui().copyNowButton->isEnabled());
        QVERIFY(checked.wait(120000));
        QCOMPARE(checked.takeFirst().at(0).toBool(), !damaged);
        QCOMPARE(cellsOfRow(table, 0)[3], result);
        QVERIFY(form_->ui().checkButton->isEnabled()); // the copy stays chosen
        QVERIFY(rt_->shownMessages().empty());

        BackupForm again(*rt_, engine::DBEngine::instance(), settingsFile());
        QCOMPARE(cellsOfRow(again.ui().copies, 0)[3], result);
    }

    // Untouched settings: a desk on a file copies every day, a desk on a server only when asked.
    void automaticByDefaultOnlyOnAFile() {
        QCOMPARE(form_->currentSettings().automatic, !TempDatabase::onServer());
        form_->show();
        QCOMPARE(form_->ui().automatic->isChecked(), !TempDatabase::onServer());
    }

    // The folder and the automatic copy's setting are kept with the program's settings.
    void settingsRemembered() {
        form_->show();
        form_->ui().automatic->setChecked(false);
        QVERIFY(!form_->ui().keepDays->isEnabled());
        form_->ui().automatic->setChecked(true);
        form_->ui().keepDays->setValue(5);
        form_->setFolderChooser([this](QWidget *, const QString &) { return copies_.filePath("otra"); });
        userClick(form_->ui().changeFolderButton);
        form_->unload();
        BackupForm again(*rt_, engine::DBEngine::instance(), settingsFile());
        QCOMPARE(again.currentSettings().folder, copies_.filePath("otra"));
        QCOMPARE(again.currentSettings().keepDays, 5);
        QVERIFY(again.currentSettings().automatic);
        QCOMPARE(again.ui().keepDays->value(), 5);
        QCOMPARE(again.ui().folder->text(), QDir::toNativeSeparators(copies_.filePath("otra")));
    }

    // Closing the window, or ending the program, while a copy runs: no crash, and the copy is whole.
    void closingWhileCopying_data() {
        QTest::addColumn<bool>("programEnds");
        QTest::newRow("window closed") << false;
        QTest::newRow("program ends") << true;
    }
    void closingWhileCopying() {
        SKIP_ON_SERVER();
        QFETCH(bool, programEnds);
        form_->show();
        form_->copyNow();
        QVERIFY(form_->copying());
        form_->window()->close();
        QVERIFY(!form_->isLoaded());
        if (programEnds) {
            form_.reset(); // stops the copy at its next step
            // Stopped, it leaves nothing; past its last step it ends whole.
            for (const QString &file : filesIn(folder()))
                QVERIFY(data::checkDatabase(QDir(folder()).filePath(file).toStdString()).ok);
            QVERIFY(filesIn(folder()).size() <= 1);
        } else {
            QVERIFY(waitForCopy(*form_));
            const QStringList files = filesIn(folder());
            QCOMPARE(files.size(), 1);
            QVERIFY(data::checkDatabase(QDir(folder()).filePath(files[0]).toStdString()).ok);
            form_->show();
            QCOMPARE(cellsOfRow(form_->ui().copies, 0)[3], QStringLiteral("correcta"));
        }
    }

    // A copy that cannot be made says so in the program's message box and leaves no file.
    void failedCopy_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        QTest::newRow("folder cannot be made") << "folder"
                                               << "No se puede crear la carpeta";
        QTest::newRow("database missing") << "database"
                                          << "No se encuentra el archivo de base de datos";
    }
    void failedCopy() {
        QFETCH(QString, fault);
        QFETCH(QString, said);
        if (fault == QLatin1String("folder")) {
            QFile blocker(copies_.filePath("archivo"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            form_->setFolder(copies_.filePath("archivo/copias"));
        } else {
            engine::DBEngine::instance().setLocation(copies_.filePath("no_existe.mdb").toStdString());
        }
        form_->show();
        form_->copyNow();
        QVERIFY(!waitForCopy(*form_));
        QCOMPARE(rt_->shownMessages().size(), size_t(1));
        const toolkit::Message &m = rt_->shownMessages().back();
        QCOMPARE(m.icon, toolkit::Icon::Critical);
        QVERIFY2(m.text.contains(QStringLiteral("no queda ningún archivo")), qPrintable(m.text));
        QVERIFY2(m.text.contains(said), qPrintable(m.text));
        QCOMPARE(form_->ui().copies->rowCount(), 0);
        QVERIFY(filesIn(folder()).isEmpty());
        QVERIFY(form_->ui().copyNowButton->isEnabled());
    }

    // A copy made from the window while another program keeps storing clients holds every store
    // acknowledged before the press, none missing before the last it holds, and passes the check.
    void copyWhileAnotherProgramStores() {
        SKIP_ON_SERVER();
        const QString file = copies_.filePath("grande.mdb");
        const qint64 bulk = 20000; // thousands of pages: the copy takes many steps
        QCOMPARE(testsupport::runDbTool({"bulk", file, "--clients", QString::number(bulk)}).exitCode, 0);
        engine::DBEngine::instance().setLocation(file.toStdString());
        QProcess writer;
        QVERIFY(testsupport::startIntakeWriter(writer, file, 1000000, "W"));
        const auto clients = [](const QString &path) {
            return std::get<std::int64_t>(
                *engine::Database::open(path.toStdString())->queryValue("SELECT count(*) FROM clientes"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(clients(file) > bulk + 50, 60000);

        const qint64 acknowledged = clients(file);
        form_->show();
        userClick(form_->ui().copyNowButton);
        const bool made = waitForCopy(*form_);
        const bool stillStoring = writer.state() == QProcess::Running;
        writer.kill();
        writer.waitForFinished();
        QVERIFY(made);
        QVERIFY(stillStoring);
        const QStringList files = filesIn(folder());
        QCOMPARE(files.size(), 1);
        const QString copy = QDir(folder()).filePath(files[0]);
        QVERIFY(data::checkDatabase(copy.toStdString()).ok);
        const qint64 held = clients(copy);
        QVERIFY2(held >= acknowledged, qPrintable(QStringLiteral("%1 < %2").arg(held).arg(acknowledged)));
        const auto copied = engine::Database::open(copy.toStdString());
        QCOMPARE(copied->queryValue("SELECT count(*) FROM clientes WHERE Nombre GLOB 'W[0-9]*' AND "
                                    "CAST(substr(Nombre, 2) AS INTEGER) < ?1",
                                    {engine::Value(std::int64_t(held - bulk))}),
                 std::optional<engine::Value>(std::int64_t(held - bulk)));
    }

    // Two databases of the same file name in different folders share no copies: one's automatic copy
    // is not the other's of the day, the list shows each its own, and one's rotation leaves the other's.
    void databasesNamedAlikeShareNoCopies() {
        SKIP_ON_SERVER();
        QTemporaryDir places;
        const QString pruebas = places.filePath("pruebas/bd1.mdb");
        const QString oficina = places.filePath("oficina/bd1.mdb");
        for (const QString &file : {pruebas, oficina}) {
            QVERIFY(QDir().mkpath(QFileInfo(file).path()));
            QCOMPARE(testsupport::runDbTool({"backup", db_->path(), file}).exitCode, 0);
        }
        {
            QSettings settings(settingsFile(), QSettings::NativeFormat);
            backup::BackupSettings s = backup::BackupSettings::read(settings);
            s.keepDays = 1;
            s.write(settings);
        }
        QDateTime now = at(kDay, "09:00:00");
        form_->setClock([&now] { return now; });
        const auto copyOf = [this](const QString &file) {
            engine::DBEngine::instance().releaseKeptConnection();
            engine::DBEngine::instance().setLocation(file.toStdString());
            form_->copyAutomatically();
            return waitForCopy(*form_);
        };
        QVERIFY(copyOf(pruebas));
        now = at(kDay, "10:00:00");
        QVERIFY(copyOf(oficina)); // pruebas' copy of the day is not oficina's
        QCOMPARE(filesIn(folder()).size(), 2);
        form_->show();
        QCOMPARE(form_->ui().copies->rowCount(), 1); // oficina's own
        now = at(kDay.addDays(1), "09:00:00");
        QVERIFY(copyOf(oficina)); // its rotation removes its own day before, never pruebas'
        const QStringList files = filesIn(folder());
        QCOMPARE(files.size(), 2);
        QVERIFY2(
            files.contains(backup::copyFileName(
                {CopyKind::Automatic, backup::databaseNameOf(pruebas.toStdString()), at(kDay, "09:00:00")})),
            qPrintable(files.join(' ')));
        QVERIFY(backup::databaseNameOf(pruebas.toStdString()) !=
                backup::databaseNameOf(oficina.toStdString()));
    }

    // A copy changed in place after its check, its size the same, is no longer listed as checked.
    void copyChangedAfterItsCheck() {
        SKIP_ON_SERVER();
        form_->show();
        form_->copyNow();
        QVERIFY(waitForCopy(*form_));
        QCOMPARE(cellsOfRow(form_->ui().copies, 0)[3], QStringLiteral("correcta"));
        const QString copy = QDir(folder()).filePath(filesIn(folder())[0]);
        const qint64 size = QFileInfo(copy).size();
        {
            QFile file(copy);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(size / 2);
            file.write(QByteArray(64, 'Z'));
        }
        QCOMPARE(QFileInfo(copy).size(), size);
        BackupForm again(*rt_, engine::DBEngine::instance(), settingsFile());
        QCOMPARE(cellsOfRow(again.ui().copies, 0)[3], QStringLiteral("sin comprobar"));
    }

    // An automatic copy killed midway (SIGXFSZ past a size limit: 48 KiB, room for the file's index but
    // not for the copy) is neither listed nor the day's copy:
    // the next login's is made, and the killed one's work file removed.
    void killedAutomaticCopyIsNotTheDays() {
        SKIP_ON_SERVER();
        const QString database = backup::databaseNameOf(db_->pathStd());
        QVERIFY(QDir().mkpath(folder()));
        const QString killedName =
            backup::copyFileName({CopyKind::Automatic, database, at(kDay, "08:00:00")});
        const auto killed = testsupport::runProgram(
            "bash", {"-c", "ulimit -f 48; exec \"$BREZO_DB_TOOL\" backup \"$1\" \"$2\"", "bash", db_->path(),
                     QDir(folder()).filePath(killedName)});
        QVERIFY2(killed.exitCode != 0, qPrintable(killed.out + killed.err));
        QVERIFY(!filesIn(folder()).isEmpty()); // what the killed copy left
        form_->show();
        QCOMPARE(form_->ui().copies->rowCount(), 0);
        QVERIFY(!backup::hasAutomaticCopyOn(folder(), database, kDay));
        form_->setClock([] { return at(kDay, "09:00:00"); });
        form_->copyAutomatically();
        QVERIFY(waitForCopy(*form_));
        QCOMPARE(filesIn(folder()),
                 QStringList{backup::copyFileName({CopyKind::Automatic, database, at(kDay, "09:00:00")})});
    }

    // Through the program's own windows: each login asks for the day's automatic copy, made in the
    // background once a day; the next day's removes what the days kept leave out, never a hand-made one.
    void automaticCopyOncePerDay() {
        SKIP_ON_SERVER();
        form_.reset(); // the program's own window stands in its place
        {
            app::AccessCodes codes;
            testsupport::provisionDemoCodes(codes);
            QSettings settings = app::programSettings();
            backup::BackupSettings s = backup::BackupSettings::read(settings);
            s.folder = folder();
            s.keepDays = 1;
            s.write(settings);
        }
        ProgramWindows windows(*rt_);
        QDateTime now = at(kDay, "09:00:00");
        windows.copiaSeguridad.setClock([&now] { return now; });
        const auto login = [&windows] {
            windows.forms.user.ui().password->clear();
            QTest::keyClicks(windows.forms.user.ui().password, QStringLiteral("a"));
            userClick(windows.forms.user.ui().acceptButton);
        };
        const QString database = backup::databaseNameOf(db_->pathStd());
        const auto named = [&database](CopyKind kind, const QDateTime &made) {
            return backup::copyFileName({kind, database, made});
        };
        const QString first = named(CopyKind::Automatic, at(kDay, "09:00:00"));
        const QString byHand = named(CopyKind::ByHand, at(kDay, "15:00:00"));
        const QString second = named(CopyKind::Automatic, at(kDay.addDays(1), "08:00:00"));
        windows.start();
        login();
        QVERIFY(windows.forms.principal.isVisible());
        QVERIFY(waitForCopy(windows.copiaSeguridad));
        QCOMPARE(filesIn(folder()), QStringList{first});

        now = at(kDay, "15:00:00");
        windows.copiaSeguridad.copyNow(); // by hand: kept whatever the days
        QVERIFY(waitForCopy(windows.copiaSeguridad));
        userClick(windows.forms.principal.ui().newUserButton);
        login(); // the same day: none
        QVERIFY(!windows.copiaSeguridad.copying());
        QCOMPARE(filesIn(folder()), (QStringList{first, byHand}));

        now = at(kDay.addDays(1), "08:00:00");
        userClick(windows.forms.principal.ui().newUserButton);
        login();
        QVERIFY(waitForCopy(windows.copiaSeguridad));
        QCOMPARE(filesIn(folder()), (QStringList{second, byHand}));
        QVERIFY(!app::programSettings().contains("copiasDeSeguridad/comprobaciones/" + first));
        QVERIFY(app::programSettings().contains("copiasDeSeguridad/comprobaciones/" + second));

        // The clock set back a month: that day's copy is made and stays, though its name is the oldest.
        now = at(kDay.addDays(-30), "08:00:00");
        userClick(windows.forms.principal.ui().newUserButton);
        login();
        QVERIFY(waitForCopy(windows.copiaSeguridad));
        QCOMPARE(filesIn(folder()), (QStringList{named(CopyKind::Automatic, now), byHand}));

        // Off: none at all.
        windows.copiaSeguridad.ui().automatic->setChecked(false);
        now = at(kDay.addDays(2), "08:00:00");
        userClick(windows.forms.principal.ui().newUserButton);
        login();
        QVERIFY(!windows.copiaSeguridad.copying());
        QCOMPARE(filesIn(folder()).size(), 2);
        QVERIFY(rt_->shownMessages().empty());
        windows.runtime.end();
    }
};

QTEST_MAIN(TestBackupWindow)
#include "test_backup_window.moc"
