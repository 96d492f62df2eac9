// News from other desks: an open review screen notes that its queue changed elsewhere (a server's
// notices, the file's data_version and the queue's counts), never for its own writes nor for another
// queue; F5 or a click on the note reads the queue again, its pending edits written first and the
// current entry kept. A server's listening session that is lost listens again.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "engine/database.h"
#include "review/news_note.h"
#include "review/review_screen.h"
#include "support/forms_fixture.h"
#include "support/portable_sql.h"
#include "support/review_fixture.h"
#include "toolkit/bound_controls.h"
#include "toolkit/data_grid.h"
#include "toolkit/queue_watch.h"
#include "toolkit/record_model.h"

using review::ReviewScreen;
using testsupport::ReviewFixture;

namespace {

constexpr int kNewsWithinMs = 2000;
// Long enough for the file's look (about once a second) and a server's notice to have come.
constexpr int kQuietMs = 2500;

bool noteShown(ReviewScreen &s) {
    return s.ui().newsNote && s.ui().newsNote->isVisible();
}

// The screen is watching: on a server its listening session is up (it is opened off the screen's thread).
void waitUntilWatching(ReviewScreen &s) {
    if (TempDatabase::onServer())
        QTRY_VERIFY_WITH_TIMEOUT(s.ui().watch->listening(), 10000);
}

// F5 as the user presses it, on the control that has the focus.
bool pressF5(ReviewScreen &s) {
    s.window()->activateWindow();
    if (!QTest::qWaitForWindowActive(s.window()))
        return false;
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : s.window(), Qt::Key_F5);
    return true;
}

void exec(ReviewFixture &f, const QString &sql) {
    f.db.exec(portable(sql.toStdString()));
}

} // namespace

class TestReviewNews : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { testsupport::flushDeletes(); }

    // Another program's change, on its own connection: a note on the screen of the queue it touches
    // (an insert, an accept, an edit that changes neither the length nor the keys, a delete), none on
    // the screen of a queue it leaves alone.
    void othersChanges_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("note");
        const QString firstPending = QStringLiteral("(SELECT min(NumeroCliente) FROM ClientesPendientes)");
        const QString firstService =
            QStringLiteral("(SELECT min(NumeroPropiedad) FROM PropiedadesPendientesServicio)");
        QTest::newRow("insert") << "frmClientesPendientes"
                                << "INSERT INTO clientes (Nombre) VALUES ('Nuevo')" << true;
        QTest::newRow("accept") << "frmClientesPendientes"
                                << "UPDATE clientes SET ClienteAceptado = true WHERE NumeroCliente = " +
                                       firstPending
                                << true;
        QTest::newRow("edit") << "frmClientesPendientes"
                              << "UPDATE clientes SET Telefono = '600111222' WHERE NumeroCliente = " +
                                     firstPending
                              << true;
        QTest::newRow("delete") << "frmPropiedadesPendientesServicio"
                                << "DELETE FROM propiedades WHERE NumeroPropiedad = " + firstService << true;
        QTest::newRow("edit of a modified contract")
            << "frmConsultaContratosModificados"
            << "UPDATE contratos SET TipoContrato = 'Otro' WHERE NumeroContrato = "
               "(SELECT min(NumeroContrato) FROM ConsultaContratosModificados)"
            << true;
        QTest::newRow("another queue's edit") << "frmClientesPendientes"
                                              << "UPDATE propiedades SET Telefono = '600111222' "
                                                 "WHERE NumeroPropiedad = " +
                                                     firstService
                                              << false;
        QTest::newRow("another queue's insert") << "frmPropiedadesPendientesTasacion"
                                                << "INSERT INTO clientes (Nombre) VALUES ('Nuevo')" << false;
    }
    void othersChanges() {
        QFETCH(QString, screen);
        QFETCH(QString, sql);
        QFETCH(bool, note);
        ReviewFixture f;
        ReviewScreen &s = f.open(screen);
        waitUntilWatching(s);
        QVERIFY(!noteShown(s));
        exec(f, sql);
        if (note) {
            QTRY_VERIFY_WITH_TIMEOUT(noteShown(s), kNewsWithinMs);
            QCOMPARE(s.ui().newsNote->text(),
                     QStringLiteral("La cola ha cambiado en otro puesto — F5 para actualizar"));
            QVERIFY(!s.ui().newsNote->accessibleName().isEmpty());
            QVERIFY(!s.ui().newsNote->accessibleDescription().isEmpty());
            // Over the grid's corner, inside it: no control of the screen moved for it.
            QVERIFY(s.ui().grid->geometry().contains(s.ui().newsNote->geometry()));
        } else {
            QTest::qWait(kQuietMs);
            QVERIFY(!noteShown(s));
        }
    }

    // The screen's own writes are no news, each given time to be looked at: an accept, an edit written
    // by a move, a row added and one deleted through the grid's model. News still comes after them.
    void ownWritesRaiseNone_data() {
        QTest::addColumn<QString>("action");
        for (const char *action : {"accept", "edit", "grid insert", "grid delete"})
            QTest::newRow(action) << QString::fromLatin1(action);
    }
    void ownWritesRaiseNone() {
        QFETCH(QString, action);
        ReviewFixture f;
        exec(f, "INSERT INTO clientes (Nombre) VALUES ('Suelto')");
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        waitUntilWatching(s);
        toolkit::RecordModel &records = s.records();
        const std::int64_t queued = f.db.count("ClientesPendientes");
        const std::string first = s.ui().text(0)->text().toStdString();
        if (action == QLatin1String("accept")) {
            testsupport::userClick(s.ui().acceptButton);
            QCOMPARE(f.db.count("ClientesPendientes"), queued - 1);
        } else if (action == QLatin1String("edit")) {
            s.ui().textFor(QStringLiteral("Telefono"))->setText(QStringLiteral("699"));
            testsupport::pressBarButton(s, "Siguiente");
            QCOMPARE(f.text(portable("SELECT Telefono FROM clientes WHERE NumeroCliente = " + first)),
                     QStringLiteral("699"));
        } else if (action == QLatin1String("grid insert")) {
            records.addNew();
            records.setFieldValue(records.columnIndex(QStringLiteral("Nombre")), std::string("Propio"));
            testsupport::pressBarButton(s, "Primero");
            QCOMPARE(f.db.count("ClientesPendientes"), queued + 1);
        } else {
            const QString loose =
                f.text(portable("SELECT max(NumeroCliente) FROM clientes WHERE Nombre = 'Suelto'"));
            QVERIFY(testsupport::selectRowWith(s, QStringLiteral("NumeroCliente"), loose));
            records.deleteRows({records.absolutePosition()});
            QCOMPARE(f.db.count("ClientesPendientes"), queued - 1);
        }
        QTest::qWait(kQuietMs);
        QVERIFY(!noteShown(s));
        exec(f, "INSERT INTO clientes (Nombre) VALUES ('Ajeno')");
        QTRY_VERIFY_WITH_TIMEOUT(noteShown(s), kNewsWithinMs);
    }

    // F5 reads the queue again: the pending edit is written first, the current entry stays current
    // while it is still listed, the other desk's entry is listed, and the note goes. A click on the
    // note does the same; an entry no longer listed leaves the first one current.
    void refreshKeepsTheEntry_data() {
        QTest::addColumn<bool>("byClick");
        QTest::addColumn<bool>("entryLeaves");
        QTest::newRow("F5") << false << false;
        QTest::newRow("click on the note") << true << false;
        QTest::newRow("entry accepted elsewhere") << false << true;
    }
    void refreshKeepsTheEntry() {
        QFETCH(bool, byClick);
        QFETCH(bool, entryLeaves);
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        waitUntilWatching(s);
        toolkit::RecordModel &records = s.records();
        testsupport::pressBarButton(s, "Siguiente");
        testsupport::pressBarButton(s, "Siguiente");
        const QString entry = s.ui().text(0)->text();
        const std::int64_t queued = records.recordCount();
        if (!entryLeaves)
            s.ui()
                .textFor(QStringLiteral("Telefono"))
                ->setText(QStringLiteral("611222333")); // not yet written
        exec(f, entryLeaves ? "UPDATE clientes SET ClienteAceptado = true WHERE NumeroCliente = " + entry
                            : QStringLiteral("INSERT INTO clientes (Nombre) VALUES ('Nuevo')"));
        QTRY_VERIFY_WITH_TIMEOUT(noteShown(s), kNewsWithinMs);

        if (byClick)
            QTest::mouseClick(s.ui().newsNote, Qt::LeftButton);
        else
            QVERIFY(pressF5(s));
        QVERIFY(!noteShown(s));
        QVERIFY(f.lastMessage().isEmpty());
        if (entryLeaves) {
            QCOMPARE(records.recordCount(), queued - 1);
            QCOMPARE(records.absolutePosition(), std::int64_t{0});
            return;
        }
        QCOMPARE(records.recordCount(), queued + 1);
        QCOMPARE(s.ui().text(0)->text(), entry);
        QCOMPARE(
            f.text(portable("SELECT Telefono FROM clientes WHERE NumeroCliente = " + entry.toStdString())),
            QStringLiteral("611222333"));
        QVERIFY(!records.hasPendingEdits());
    }

    // Each refresh makes the next change elsewhere news again: a note after every F5 or click on it, not
    // only the first.
    void newsAgainAfterRefresh_data() {
        QTest::addColumn<bool>("byClick");
        QTest::newRow("F5") << false;
        QTest::newRow("click on the note") << true;
    }
    void newsAgainAfterRefresh() {
        QFETCH(bool, byClick);
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        waitUntilWatching(s);
        for (const char *name : {"Primero", "Segundo", "Tercero"}) {
            exec(f, QStringLiteral("INSERT INTO clientes (Nombre) VALUES ('%1')").arg(QLatin1String(name)));
            QTRY_VERIFY2_WITH_TIMEOUT(noteShown(s), name, kNewsWithinMs);
            if (byClick)
                QTest::mouseClick(s.ui().newsNote, Qt::LeftButton);
            else
                QVERIFY(pressF5(s));
            QVERIFY(!noteShown(s));
            QCOMPARE(f.text(portable("SELECT count(*) FROM ClientesPendientes")),
                     QString::number(s.records().recordCount()));
        }
    }

    // A pending edit the database refuses: F5 says so as a move would, and the typed value, the note
    // and the queue as read stay.
    void refreshThatCannotWriteLosesNothing() {
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmPropiedadesPendientesServicio"));
        waitUntilWatching(s);
        const std::int64_t queued = s.records().recordCount();
        toolkit::BoundTextBox *owner = s.ui().text(0); // NumeroCliente: a client that does not exist
        owner->setText(QStringLiteral("999999"));
        exec(f, "INSERT INTO propiedades (NumeroCliente, Servicio) VALUES ((SELECT min(NumeroCliente) FROM "
                "clientes), 'Limpieza')");
        QTRY_VERIFY_WITH_TIMEOUT(noteShown(s), kNewsWithinMs);
        QVERIFY(pressF5(s));
        QVERIFY2(!f.lastMessage().isEmpty(), "the refused write is said");
        QCOMPARE(owner->text(), QStringLiteral("999999"));
        QVERIFY(noteShown(s));
        QCOMPARE(s.records().recordCount(), queued);
    }

    // A screen closed and opened again starts without the note, and notes news again.
    void reopenedScreenStartsWithoutNote() {
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        waitUntilWatching(s);
        exec(f, "INSERT INTO clientes (Nombre) VALUES ('Nuevo')");
        QTRY_VERIFY_WITH_TIMEOUT(noteShown(s), kNewsWithinMs);
        s.unload();
        ReviewScreen &again = f.open(QStringLiteral("frmClientesPendientes"));
        waitUntilWatching(again);
        QVERIFY(!noteShown(again));
        QTest::qWait(kQuietMs);
        QVERIFY(!noteShown(again));
        exec(f, "INSERT INTO clientes (Nombre) VALUES ('Otro')");
        QTRY_VERIFY_WITH_TIMEOUT(noteShown(again), kNewsWithinMs);
    }

    // The server ends the listening session (as a restart or an administrator would): the screen
    // listens again on a new one and still notes news.
    void lostListenerListensAgain() {
        if (!TempDatabase::onServer())
            QSKIP("a server's listening session");
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        waitUntilWatching(s);
        f.db.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                  "WHERE datname = current_database() AND query LIKE 'LISTEN%'");
        QTRY_VERIFY_WITH_TIMEOUT(!s.ui().watch->listening(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(s.ui().watch->listening(), 10000);
        QVERIFY(!noteShown(s));
        exec(f, "INSERT INTO clientes (Nombre) VALUES ('Nuevo')");
        QTRY_VERIFY_WITH_TIMEOUT(noteShown(s), kNewsWithinMs);
    }
};

QTEST_MAIN(TestReviewNews)
#include "test_review_news.moc"
