// Escape as undo on a review screen: in a bound box it puts back the value as read, a second Escape
// drops every pending edit of the entry; in the grid it cancels the cell being edited, then the new
// row. No undo writes anything.
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "review/review_screen.h"
#include "support/forms_fixture.h"
#include "support/review_fixture.h"
#include "toolkit/bound_controls.h"
#include "toolkit/data_grid.h"
#include "toolkit/record_model.h"

using review::ReviewScreen;
using testsupport::ReviewFixture;

namespace {

constexpr int kNombre = 4;
constexpr int kLocalidad = 13;

int gridColumn(ReviewScreen &s, const QString &name) {
    const QAbstractItemModel *model = s.ui().grid->model();
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == name)
            return c;
    return -1;
}

// Opens the editor of a grid cell and types into it, as a user does.
QLineEdit *typeInCell(ReviewScreen &s, int row, const QString &column, const QString &text) {
    toolkit::DataGrid *grid = s.ui().grid;
    const QModelIndex cell = grid->model()->index(row, gridColumn(s, column));
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(cell));
    if (!editor)
        editor = grid->viewport()->findChild<QLineEdit *>();
    if (editor) {
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }
    return editor;
}

} // namespace

class TestReviewUndo : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { testsupport::flushDeletes(); }

    void escape_data() {
        QTest::addColumn<QString>("where");  // box, record, cell, newRow
        QTest::addColumn<bool>("nameShown"); // the first box shows its value as read
        QTest::addColumn<bool>("placeKept"); // the second box keeps the user's change
        QTest::addColumn<bool>("pending");   // edits still pending afterwards
        QTest::newRow("box: its value as read") << "box" << true << true << true;
        QTest::newRow("record: every edit dropped") << "record" << true << false << false;
        QTest::newRow("grid cell: editor closed unchanged") << "cell" << true << false << false;
        QTest::newRow("grid new row: dropped") << "newRow" << true << false << false;
    }
    void escape() {
        QFETCH(QString, where);
        QFETCH(bool, nameShown);
        QFETCH(bool, placeKept);
        QFETCH(bool, pending);
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        toolkit::RecordModel &records = s.records();
        toolkit::BoundTextBox *name = s.ui().text(kNombre);
        toolkit::BoundTextBox *place = s.ui().text(kLocalidad);
        const QString client = s.ui().text(0)->text();
        const QString nameRead = name->text(), placeRead = place->text();
        const std::string stored =
            "SELECT Nombre || '|' || coalesce(Localidad, '') FROM clientes WHERE NumeroCliente=" +
            client.toStdString();
        const QString before = f.text(stored);
        const std::int64_t clients = f.db.count("clientes"), rows = records.recordCount();

        if (where == QLatin1String("box") || where == QLatin1String("record")) {
            place->end(false);
            QTest::keyClicks(place, QStringLiteral("xx"));
            name->end(false);
            QTest::keyClicks(name, QStringLiteral("yy"));
            QTest::keyClick(name, Qt::Key_Escape);
            if (where == QLatin1String("record"))
                QTest::keyClick(name, Qt::Key_Escape);
        } else if (where == QLatin1String("cell")) {
            QPointer<QLineEdit> editor = typeInCell(s, 0, QStringLiteral("Nombre"), QStringLiteral("Otro"));
            QVERIFY(editor);
            QTest::keyClick(editor, Qt::Key_Escape);
            QTRY_VERIFY(editor.isNull() || !editor->isVisible()); // the editor closed
            QCOMPARE(
                s.ui().grid->model()->index(0, gridColumn(s, QStringLiteral("Nombre"))).data().toString(),
                nameRead);
        } else {
            const int addRow = s.ui().grid->model()->rowCount() - 1;
            QLineEdit *editor = typeInCell(s, addRow, QStringLiteral("Nombre"), QStringLiteral("Nuevo"));
            QVERIFY(editor);
            QTest::keyClick(editor, Qt::Key_Return); // the cell is staged (once the editor closes): a new row
            QTRY_VERIFY(records.isNewRow());
            QTest::keyClick(s.ui().grid, Qt::Key_Escape);
            QVERIFY(!records.isNewRow());
            QCOMPARE(records.recordCount(), rows);
            QCOMPARE(s.ui().text(0)->text(), client); // the row before the new one is current again
        }

        QCOMPARE(name->text() == nameRead, nameShown);
        QCOMPARE(place->text() == placeRead + QStringLiteral("xx"), placeKept);
        QCOMPARE(records.hasPendingEdits(), pending);
        // Nothing was written by the undo...
        QCOMPARE(f.text(stored), before);
        QCOMPARE(f.db.count("clientes"), clients);
        // ...and what it dropped is not written later either: a move writes only what was kept.
        records.moveNext();
        QCOMPARE(f.text(stored),
                 placeKept ? nameRead + QLatin1Char('|') + placeRead + QStringLiteral("xx") : before);
        QCOMPARE(f.db.count("clientes"), clients);
    }

    // An Escape with nothing to undo is left to the window (no pending edit is made up, no row moves).
    void escapeWithoutEditsChangesNothing() {
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        s.records().moveNext();
        const QString caption = s.ui().text(0)->text();
        QTest::keyClick(s.ui().text(kNombre), Qt::Key_Escape);
        QTest::keyClick(s.ui().grid, Qt::Key_Escape);
        QCOMPARE(s.ui().text(0)->text(), caption);
        QCOMPARE(s.records().absolutePosition(), 1);
        QVERIFY(!s.records().hasPendingEdits());
    }
};

QTEST_MAIN(TestReviewUndo)
#include "test_review_undo.moc"
