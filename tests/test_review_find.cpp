// Find on a review screen: the next entry of the queue, in its order from the current one, whose text
// fields contain the text ignoring case and accents; past the last entry it goes on from the first
// (backwards: past the first, from the last); pending edits are written first.
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "engine/database.h"
#include "engine/entry_search.h"
#include "engine/text_fold.h"
#include "review/entry_finder.h"
#include "review/find_bar.h"
#include "review/review_screen.h"
#include "support/forms_fixture.h"
#include "support/review_fixture.h"
#include "toolkit/bound_controls.h"
#include "toolkit/data_bar.h"
#include "toolkit/data_grid.h"
#include "toolkit/record_model.h"

using review::FindDirection;
using review::ReviewScreen;
using testsupport::ReviewFixture;

Q_DECLARE_METATYPE(FindDirection)

namespace {

// Waits for the find that `start` begins to come to an end.
bool finds(ReviewScreen &s, const std::function<void()> &start) {
    QSignalSpy done(s.ui().finder, &review::EntryFinder::finished);
    start();
    return !done.isEmpty() || done.wait(10000);
}

} // namespace

class TestReviewFind : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { testsupport::flushDeletes(); }

    void fold_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("case") << "GarCÍA"
                              << "garcia";
        QTest::newRow("accents") << "ÁÉÍÓÚáéíóúàèìòù"
                                 << "aeiouaeiouaeiou";
        QTest::newRow("diaeresis, tilde, cedilla") << "ÜüÑñÇç"
                                                   << "uunncc";
        QTest::newRow("kept letters, lower-cased") << "ÆæßÞ"
                                                   << "ææßþ";
        QTest::newRow("signs and other scripts") << "× ÷ € Ω 12,5"
                                                 << "× ÷ € Ω 12,5";
    }
    void fold() {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(QString::fromStdString(engine::foldForSearch(text.toStdString())), folded);
    }

    // The clients pending in the demo set, in their order: María García López, José Martínez Ruiz,
    // Lucía Fernández Gómez, Antonio Sánchez Díaz.
    void find_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<FindDirection>("direction");
        QTest::addColumn<bool>("typed"); // typed into the bar: the current entry itself may be the answer
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("found");
        QTest::addColumn<QString>("status");
        const auto next = FindDirection::Next, previous = FindDirection::Previous;
        QTest::newRow("forward, case and accents") << 0 << next << false << "LUCIA" << 2 << "";
        QTest::newRow("accent typed, none stored either way") << 0 << next << false << "sánchez" << 3 << "";
        QTest::newRow("NIF in lower case") << 0 << next << false << "45678901g" << 3 << "";
        QTest::newRow("part of a phone") << 0 << next << false << "54112" << 2 << "";
        QTest::newRow("skips the current entry") << 0 << next << false << "ez" << 1 << "";
        QTest::newRow("past the last, from the first")
            << 3 << next << false << "garcía" << 0 << "desde el principio";
        QTest::newRow("only the current matches")
            << 1 << next << false << "ruiz" << 1 << "desde el principio";
        QTest::newRow("previous") << 3 << previous << false << "martinez" << 1 << "";
        QTest::newRow("previous, past the first, from the last")
            << 0 << previous << false << "DIAZ" << 3 << "desde el final";
        QTest::newRow("not found: the entry stays") << 2 << next << false << "zzz" << 2 << "no encontrado";
        QTest::newRow("typing keeps a matching current entry") << 0 << next << true << "garc" << 0 << "";
        QTest::newRow("typing moves on from one that no longer matches")
            << 0 << next << true << "gome" << 2 << "";
    }
    void find() {
        QFETCH(int, from);
        QFETCH(FindDirection, direction);
        QFETCH(bool, typed);
        QFETCH(QString, text);
        QFETCH(int, found);
        QFETCH(QString, status);
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        s.records().moveTo(toolkit::DataAction::Bookmark, from);
        review::FindBar &bar = s.openFindBar();
        QVERIFY(bar.isVisible());
        QVERIFY(finds(s, [&] {
            if (typed) {
                QTest::keyClicks(bar.textBox(), text);
                return;
            }
            bar.textBox()->setText(text);
            direction == FindDirection::Next ? bar.findNext() : bar.findPrevious();
        }));
        QCOMPARE(s.records().absolutePosition(), found);
        QCOMPARE(bar.status(), status);
        // The data bar and the grid show the entry found.
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: %1").arg(found + 1));
        QCOMPARE(s.ui().grid->currentIndex().row(), found);
        QVERIFY(!f.runtime->busy());
        QVERIFY(f.runtime->shownMessages().empty());
    }

    // What the user typed into the entry is stored before the search, which then finds it there.
    void pendingEditsWrittenFirst() {
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        s.records().moveTo(toolkit::DataAction::Bookmark, 2);
        const QString client = s.ui().text(0)->text();
        toolkit::BoundTextBox *surname = s.ui().text(6);
        surname->setText(surname->text() + QStringLiteral("-Zubía")); // as typed: a pending edit
        review::FindBar &bar = s.openFindBar();
        bar.textBox()->setText(QStringLiteral("ZUBIA"));
        QVERIFY(finds(s, [&] { bar.findNext(); }));
        QCOMPARE(s.records().absolutePosition(), 2);
        QCOMPARE(bar.status(), QStringLiteral("desde el principio"));
        QVERIFY(!s.records().hasPendingEdits());
        QCOMPARE(f.text("SELECT SegundoApellido FROM clientes WHERE NumeroCliente=" + client.toStdString()),
                 QStringLiteral("Gómez-Zubía"));
    }

    // Ctrl+F opens the bar with its text focused; Enter and F3 find the next, Shift+F3 the previous;
    // Escape closes the bar and gives the focus back.
    void keys() {
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        QWidget *window = s.window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        s.ui().text(4)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(s.ui().findBar && s.ui().findBar->isVisible());
        QLineEdit *text = s.ui().findBar->textBox();
        QCOMPARE(QApplication::focusWidget(), text);
        QTest::keyClicks(text, QStringLiteral("ez"));
        QVERIFY(finds(s, [&] { QTest::keyClick(text, Qt::Key_Return); })); // from María García López on
        QCOMPARE(s.records().absolutePosition(), 1);
        QVERIFY(finds(s, [&] { QTest::keyClick(text, Qt::Key_F3); }));
        QCOMPARE(s.records().absolutePosition(), 2);
        QVERIFY(finds(s, [&] { QTest::keyClick(text, Qt::Key_F3, Qt::ShiftModifier); }));
        QCOMPARE(s.records().absolutePosition(), 1);
        QTest::keyClick(text, Qt::Key_Escape);
        QVERIFY(!s.ui().findBar->isVisible());
        QCOMPARE(QApplication::focusWidget(), s.ui().text(4));
    }

    // The bar stands over the grid's bottom right corner: no designed control moves or hides behind it
    // but the grid's last visible rows.
    void barCoversOnlyTheGrid_data() {
        QTest::addColumn<QString>("screen");
        QTest::newRow("button bar") << "frmPropiedadesPendientesServicio";
        QTest::newRow("buttons on the window") << "frmConsultaContratosModificados";
    }
    void barCoversOnlyTheGrid() {
        QFETCH(QString, screen);
        ReviewFixture f;
        ReviewScreen &s = f.open(screen);
        QWidget *window = s.window();
        std::vector<std::pair<QWidget *, QRect>> before;
        for (QWidget *w : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            before.emplace_back(w, w->geometry());
        const review::FindBar &bar = s.openFindBar();
        for (const auto &[w, rect] : before) {
            QCOMPARE(w->geometry(), rect);
            if (w != s.ui().grid && w->isVisible())
                QVERIFY2(!w->geometry().intersects(bar.geometry()), qPrintable(w->objectName()));
        }
        QVERIFY(s.ui().grid->geometry().contains(bar.geometry()));
        const QRect grid = s.ui().grid->geometry();
        window->resize(window->width() + 90, window->height() + 60);
        QTRY_VERIFY(s.ui().grid->geometry() != grid);
        QVERIFY(s.ui().grid->geometry().contains(bar.geometry()));
    }

    // A stop asked for ends the search without an answer, until the next one is allowed to run.
    void stopEndsTheSearch() {
        TempDatabase db(TempDatabase::Contents::Demo);
        const std::shared_ptr<engine::Database> connection = db.open();
        engine::EntrySearch search(*connection);
        engine::EntrySearch::Query query{
            "ClientesPendientes", {"NumeroCliente"}, {"Nombre"}, "lucia", {}, false, false};
        search.interrupt();
        QVERIFY(search.find(query).outcome == engine::EntrySearch::Outcome::Stopped);
        search.resume();
        const engine::EntrySearch::Result result = search.find(query);
        QVERIFY(result.outcome == engine::EntrySearch::Outcome::Found);
        QCOMPARE(result.entry.size(), size_t{1});
    }
};

QTEST_MAIN(TestReviewFind)
#include "test_review_find.moc"
