// Ctrl+E and the grid's "Exportar…" on every review screen: the whole queue to the file the save dialog
// names, in the background; a cancel, or the window closed, leaves no file; pending edits go first.
// On the file and, as test_review_export_server, on a server.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "data/bulk_data.h"
#include "data/queues.h"
#include "engine/database.h"
#include "review/queue_export_job.h"
#include "review/review_screen.h"
#include "support/forms_fixture.h"
#include "support/review_fixture.h"
#include "support/sheet_reading.h"
#include "toolkit/bound_controls.h"
#include "toolkit/data_grid.h"
#include "toolkit/file_choice.h"
#include "toolkit/record_model.h"

using review::ReviewScreen;
using testsupport::ReviewFixture;

namespace {

// The save dialog answered with a path (or cancelled with an empty one); what it was asked is kept.
struct SaveAnswer {
    QString path;
    int asked = 0;
    toolkit::SaveRequest request;
    toolkit::SaveFileProvider previous;
    explicit SaveAnswer(QString answer)
        : path(std::move(answer)),
          previous(toolkit::setSaveFileProvider([this](QWidget *, const toolkit::SaveRequest &r) {
              ++asked;
              request = r;
              return path;
          })) {}
    ~SaveAnswer() { toolkit::setSaveFileProvider(previous); }
};

// Waits for the screen's export to end; false when it did not within two minutes.
bool exportEnds(ReviewScreen &s, bool *done = nullptr) {
    review::QueueExportJob *job = s.ui().exportJob;
    if (!job)
        return false;
    // Its outcome comes through the event loop, which has not turned since the export began.
    QSignalSpy finished(job, &review::QueueExportJob::finished);
    if (!finished.wait(120000))
        return false;
    if (done)
        *done = finished.first().at(0).toBool();
    return true;
}

const char *viewOf(const QString &screen) {
    for (const data::Queue &queue : data::kQueues)
        if (screen == QLatin1String(queue.screen))
            return queue.view;
    return "";
}

} // namespace

class TestReviewExport : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { testsupport::flushDeletes(); }

    void everyScreenExports_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("byMenu"); // the grid's context menu, else Ctrl+E in a text box
        QTest::addColumn<QString>("ending");
        for (const data::Queue &queue : data::kQueues) {
            QTest::addRow("%s, Ctrl+E, xlsx", queue.screen)
                << QString::fromLatin1(queue.screen) << false << ".xlsx";
            QTest::addRow("%s, menu, csv", queue.screen)
                << QString::fromLatin1(queue.screen) << true << ".csv";
        }
    }
    void everyScreenExports() {
        QFETCH(QString, screen);
        QFETCH(bool, byMenu);
        QFETCH(QString, ending);
        ReviewFixture f;
        QTemporaryDir out;
        SaveAnswer answer(out.filePath(QStringLiteral("cola") + ending));
        ReviewScreen &s = f.open(screen);
        toolkit::DataGrid *grid = s.ui().grid;
        QCOMPARE(grid->contextMenuPolicy(), Qt::ActionsContextMenu);
        QAction *exportAction = nullptr;
        for (QAction *action : grid->actions())
            if (action->text() == QStringLiteral("Exportar…"))
                exportAction = action;
        QVERIFY(exportAction);
        QCOMPARE(exportAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
        if (byMenu) {
            exportAction->trigger();
        } else {
            s.window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(s.window()));
            QWidget *box = s.ui().textBoxes.begin()->second;
            box->setFocus();
            QTest::keyClick(box, Qt::Key_E, Qt::ControlModifier);
        }
        QCOMPARE(answer.asked, 1);
        QCOMPARE(answer.request.kinds.size(), 2);
        QVERIFY(answer.request.kinds[0].endsWith(QStringLiteral("(*.xlsx)")));
        QVERIFY(answer.request.kinds[1].endsWith(QStringLiteral("(*.csv)")));
        QCOMPARE(answer.request.suggestedName, QString::fromLatin1(viewOf(screen)) + QStringLiteral(".xlsx"));
        bool done = false;
        QVERIFY(exportEnds(s, &done));
        QVERIFY(done);

        const std::int64_t rows = f.db.count(viewOf(screen));
        QCOMPARE(s.records().recordCount(), rows);
        QCOMPARE(f.lastMessage(), QStringLiteral("Exportadas %1 entradas de «%2» a %3.")
                                      .arg(rows)
                                      .arg(s.design().caption, answer.path));
        const QJsonObject read = readSheet(answer.path);
        const QJsonArray sheetRows =
            ending == QLatin1String(".xlsx")
                ? read.value("sheets").toArray()[0].toObject().value("rows").toArray()
                : read.value("rows").toArray();
        QCOMPARE(sheetRows.size(), int(rows) + 1);
        // The grid's columns, as its header names them.
        const QJsonArray header = sheetRows[0].toArray();
        QCOMPARE(header.size(), s.records().columnCount());
        for (int c = 0; c < header.size(); ++c) {
            const QString name = ending == QLatin1String(".xlsx") ? header[c].toObject().value("v").toString()
                                                                  : header[c].toString();
            QCOMPARE(name, grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        }
        QCOMPARE(folderEntries(out.path()), QStringList{QStringLiteral("cola") + ending});
    }

    // The dialog cancelled: nothing is written and nothing is said.
    void noNameNoExport() {
        ReviewFixture f;
        SaveAnswer answer{QString()};
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        s.exportQueue();
        QCOMPARE(answer.asked, 1);
        QVERIFY(!s.ui().exportJob || !s.ui().exportJob->running());
        QVERIFY(f.runtime->shownMessages().empty());
    }

    // "Cancelar" on the progress window, or the screen closed, while a long queue is written: no file,
    // not even the temporary one, and no message.
    void stoppedLeavesNoFile_data() {
        QTest::addColumn<bool>("closeWindow");
        QTest::newRow("Cancelar") << false;
        QTest::newRow("window closed") << true;
    }
    void stoppedLeavesNoFile() {
        QFETCH(bool, closeWindow);
        ReviewFixture f(TempDatabase::Contents::Empty);
        // A long queue, made behind the open program's back: on a server by the bulk loader (a row
        // trigger per insert would take minutes there), on the file by SQL (the loader wants the file
        // to itself).
        if (TempDatabase::onServer())
            data::fillBulk(*f.db.open(), 400000);
        else
            f.db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000) "
                      "INSERT INTO clientes (Nombre, Localidad) SELECT 'Cliente ' || i, 'Ávila' FROM n");
        QTemporaryDir out;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        s.exportQueueTo(out.filePath(QStringLiteral("cola.xlsx")));
        review::QueueExportJob *job = s.ui().exportJob;
        QVERIFY(job && job->running());
        // Some rows written first, so that the stop finds a temporary file to remove.
        QTRY_VERIFY_WITH_TIMEOUT(s.ui().exportProgress->value() > 0 && s.ui().exportProgress->isVisible(),
                                 60000);
        QVERIFY(job->running());
        QVERIFY(!folderEntries(out.path()).isEmpty());
        if (closeWindow) {
            s.unload(); // the worker, not waited for, removes the file as it ends
            QVERIFY(!s.isLoaded());
        } else {
            QPushButton *cancel = s.ui().exportProgress->findChild<QPushButton *>();
            QVERIFY(cancel && cancel->isVisible());
            QCOMPARE(cancel->text(), QStringLiteral("Cancelar"));
            testsupport::userClick(cancel);
            bool done = true;
            QVERIFY(exportEnds(s, &done));
            QVERIFY(!done);
            QVERIFY(!s.ui().exportProgress->isVisible());
        }
        testsupport::flushDeletes();
        QTRY_COMPARE_WITH_TIMEOUT(folderEntries(out.path()), QStringList(), 10000);
        QVERIFY(f.runtime->shownMessages().empty());
    }

    // An edit typed but not written goes to the database first, so the file holds it.
    void pendingEditWrittenFirst() {
        ReviewFixture f;
        QTemporaryDir out;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        toolkit::BoundTextBox *name = s.ui().textFor(QStringLiteral("Nombre"));
        QVERIFY(name);
        name->setText(QStringLiteral("Zoë; \"la nueva\""));
        const QString path = out.filePath(QStringLiteral("cola.csv"));
        s.exportQueueTo(path);
        QVERIFY(exportEnds(s));
        const QJsonArray rows = readSheet(path).value("rows").toArray();
        const int column = s.records().columnIndex(QStringLiteral("Nombre"));
        QCOMPARE(rows[1].toArray()[column].toString(), QStringLiteral("Zoë; \"la nueva\""));
        QCOMPARE(f.text("SELECT Nombre FROM ClientesPendientes ORDER BY NumeroCliente LIMIT 1"),
                 QStringLiteral("Zoë; \"la nueva\""));
    }

    // A folder that cannot be written: the message says so, in Spanish, and leaves nothing.
    void unwritableFolderSaid() {
        ReviewFixture f;
        QTemporaryDir out;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        const QString path = out.filePath(QStringLiteral("no/existe/cola.xlsx"));
        s.exportQueueTo(path);
        bool done = true;
        QVERIFY(exportEnds(s, &done));
        QVERIFY(!done);
        QVERIFY2(f.lastMessage().startsWith(QStringLiteral("No se ha podido exportar «Clientes pendientes de "
                                                           "aceptación» a %1.")
                                                .arg(path)),
                 qPrintable(f.lastMessage()));
        QCOMPARE(folderEntries(out.path()), QStringList());
    }
};

QTEST_MAIN(TestReviewExport)
#include "test_review_export.moc"
