// Find on a review screen: the next entry of the queue, in its order from the current one, whose text
// fields contain the text ignoring case and accents; past the last entry it goes on from the first
// (backwards: past the first, from the last); pending edits are written first.
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <optional>

#include "engine/database.h"
#include "engine/records/dynaset.h"
#include "engine/records/entry_search.h"
#include "engine/statement.h"
#include "engine/text/text_fold.h"
#include "review/entry_finder.h"
#include "review/find_bar.h"
#include "review/review_screen.h"
#include "support/forms_fixture.h"
#include "support/portable_sql.h"
#include "support/queue_sources.h"
#include "support/readers_held.h"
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
bool finds(review::EntryFinder &finder, const std::function<void()> &start) {
    QSignalSpy done(&finder, &review::EntryFinder::finished);
    start();
    return !done.isEmpty() || done.wait(10000);
}

// Waits for the find that `start` begins to come to an end.
bool finds(ReviewScreen &s, const std::function<void()> &start) {
    return finds(*s.ui().finder, start);
}

// A client of the surname test: its number, first surname (none: nullopt) and name.
struct Client {
    std::int64_t number = 0;
    std::optional<std::string> surname;
    std::string name;
};

// The clients in the order the queue must show on every backend: no surname first, then surnames by
// the bytes of their UTF-8 text (so an empty one before any letter, "Z" before "Á" and "a"), equal
// surnames by number.
std::vector<Client> bySurname(std::vector<Client> clients) {
    std::sort(clients.begin(), clients.end(), [](const Client &a, const Client &b) {
        if (a.surname != b.surname)
            return !a.surname ||
                   (b.surname && std::lexicographical_compare(
                                     a.surname->begin(), a.surname->end(), b.surname->begin(),
                                     b.surname->end(), [](char x, char y) {
                                         return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                                     }));
        return a.number < b.number;
    });
    return clients;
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

    // A queue sorted by a column that is no key: the clients by first surname, then by number. Missing,
    // empty, accented and equal surnames keep one order on both backends, and walking, counting,
    // finding by text and placing the entry found all follow it, whether the keys were read in the
    // background or each page in the snapshot.
    void orderBySurname_data() {
        QTest::addColumn<bool>("held");
        QTest::newRow("keys read in the background") << false;
        QTest::newRow("pages read in the snapshot") << true;
    }
    void orderBySurname() {
        QFETCH(bool, held);
        ReviewFixture f(TempDatabase::Contents::Empty);
        const char *surnames[] = {nullptr, "",      "García", "Zapata", "Álvarez", "garcía", "Ñúñez",
                                  "Nuñez", "Écija", "Ávila",  "Ortiz",  "Garcia",  "García"};
        std::string insert = "INSERT INTO clientes (Nombre, PrimerApellido) VALUES ";
        for (int i = 0; i < 70; ++i) {
            const char *surname = surnames[(i * 5) % std::size(surnames)];
            insert += (i ? ", ('" : "('") +
                      QStringLiteral("cliente %1").arg(i, 3, 10, QLatin1Char('0')).toStdString() + "', " +
                      (surname ? "'" + std::string(surname) + "'" : std::string("NULL")) + ")";
        }
        f.db.exec(insert);
        std::vector<Client> clients;
        {
            auto db = f.db.sqlConnection();
            engine::Statement rows(*db,
                                   portable("SELECT NumeroCliente, PrimerApellido, Nombre FROM clientes"));
            while (rows.step()) {
                const engine::Value surname = rows.column(1);
                clients.push_back(
                    {std::get<std::int64_t>(rows.column(0)),
                     engine::isNull(surname) ? std::nullopt : std::optional(std::get<std::string>(surname)),
                     std::get<std::string>(rows.column(2))});
            }
        }
        const std::vector<Client> expected = bySurname(clients);
        const auto n = static_cast<std::int64_t>(expected.size());
        QCOMPARE(n, std::int64_t{70});

        ReadersHeld hold(held);
        QWidget window;
        toolkit::RecordModel records(&window);
        records.setRecordSource(
            engine::RecordSource::queue("ClientesPendientes", {{"PrimerApellido", true}}, {"NumeroCliente"}));
        records.refresh();
        QCOMPARE(records.recordCount(), n);
        const int number = records.columnIndex(QStringLiteral("NumeroCliente"));
        const auto at = [&](std::int64_t position) { return records.value(position, number); };
        // Walked from each end.
        records.moveFirst();
        for (std::int64_t i = 0; i < n; ++i, records.moveNext())
            QCOMPARE(records.currentValue(number), engine::Value(expected[static_cast<size_t>(i)].number));
        records.moveLast();
        for (std::int64_t i = n - 1; i >= 0; --i, records.moveTo(toolkit::DataAction::MovePrevious))
            QCOMPARE(at(records.absolutePosition()), engine::Value(expected[static_cast<size_t>(i)].number));

        hold.release(); // placing an entry found waits for every key
        // Each entry found by its name from the one before it and from the one after it: the search
        // starts at the right place and the entry found is placed where the queue lists it.
        review::EntryFinder finder(&records, {QStringLiteral("Nombre"), QStringLiteral("PrimerApellido")});
        std::optional<review::FindOutcome> outcome;
        connect(&finder, &review::EntryFinder::finished, this, [&](review::FindOutcome o) { outcome = o; });
        for (std::int64_t i = 0; i < n; ++i) {
            for (const FindDirection direction : {FindDirection::Next, FindDirection::Previous}) {
                const std::int64_t from = direction == FindDirection::Next ? (i + n - 1) % n : (i + 1) % n;
                records.moveTo(toolkit::DataAction::Bookmark, from);
                outcome.reset();
                const QString name = QString::fromStdString(expected[static_cast<size_t>(i)].name);
                QVERIFY(finds(finder, [&] { finder.find(name, direction); }));
                const bool wrapped = direction == FindDirection::Next ? i == 0 : i == n - 1;
                QVERIFY(outcome);
                QCOMPARE(*outcome, wrapped ? review::FindOutcome::FoundWrapped : review::FindOutcome::Found);
                QCOMPARE(records.absolutePosition(), i);
            }
        }
        // A surname found from each entry: the next (or previous) entry whose surname holds it.
        const std::string needle = "garcia";
        const auto holds = [&](std::int64_t position) {
            const auto &surname = expected[static_cast<size_t>(position)].surname;
            return surname && engine::foldForSearch(*surname).find(needle) != std::string::npos;
        };
        for (const FindDirection direction : {FindDirection::Next, FindDirection::Previous}) {
            const std::int64_t step = direction == FindDirection::Next ? 1 : n - 1;
            for (std::int64_t from = 0; from < n; ++from) {
                std::int64_t want = (from + step) % n;
                while (!holds(want))
                    want = (want + step) % n;
                records.moveTo(toolkit::DataAction::Bookmark, from);
                QVERIFY(finds(finder, [&] { finder.find(QString::fromStdString(needle), direction); }));
                QCOMPARE(records.absolutePosition(), want);
            }
        }
        QVERIFY(f.runtime->shownMessages().empty());
    }

    // A stop asked for ends the search without an answer, until the next one is allowed to run.
    void stopEndsTheSearch() {
        TempDatabase db(TempDatabase::Contents::Demo);
        const std::shared_ptr<engine::Database> connection = db.open();
        engine::EntrySearch search(*connection);
        engine::EntrySearch::Query query{
            testsupport::sources::kClientesPendientes, {"Nombre"}, "lucia", {}, false, false};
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
