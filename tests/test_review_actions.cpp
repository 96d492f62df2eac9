// The accept action of each review queue: what it writes, the entry leaving its queue, its message
// and when it shows; failures that keep the user's edits; the whole flow of an entry through the queues.
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <barrier>
#include <thread>

#include "data/queues.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "intake/client_intake_form.h"
#include "review/queue_steps.h"
#include "review/review_screen.h"
#include "support/forms_fixture.h"
#include "support/portable_sql.h"
#include "support/review_fixture.h"
#include "toolkit/bound_controls.h"
#include "toolkit/data_bar.h"
#include "toolkit/data_grid.h"
#include "toolkit/record_model.h"

using review::ReviewScreen;
using testsupport::ReviewFixture;

namespace {

// Presses the accept button and notes how many messages had been shown when the queue was re-read.
struct Press {
    long messagesAtReread = -1;
    QString gridKeysAtMessage;
};

Press pressAccept(ReviewFixture &f, ReviewScreen &s) {
    Press p;
    QObject context;
    QObject::connect(&s.records(), &QAbstractItemModel::modelReset, &context, [&] {
        if (p.messagesAtReread < 0)
            p.messagesAtReread = static_cast<long>(f.runtime->shownMessages().size());
    });
    testsupport::userClick(s.ui().acceptButton);
    return p;
}

std::int64_t total(const TempDatabase &db) {
    return db.count("clientes") * 1000000 + db.count("propiedades") * 1000 + db.count("contratos");
}

std::string sql(const QString &pattern, const QString &key) {
    return pattern.arg(key).toStdString();
}

// SQL about the current entry: %1 its client or property number, %2 its contract on the joined screen.
std::string aboutEntry(ReviewScreen &s, const QString &pattern) {
    const bool property = s.design().fields.at(1).column == QLatin1String("NumeroPropiedad");
    const QString contract = s.ui().text(17) ? s.ui().text(17)->text() : QString();
    return QString(pattern)
        .replace("%1", s.ui().text(property ? 1 : 0)->text())
        .replace("%2", contract)
        .toStdString();
}

} // namespace

class TestReviewActions : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { testsupport::flushDeletes(); }

    void accept_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("keyField");
        QTest::addColumn<int>("editField"); // a pending edit the user made before pressing
        QTest::addColumn<QString>("editText");
        QTest::addColumn<QString>("editSql"); // where that edit must arrive
        QTest::addColumn<QString>("effectSql");
        QTest::addColumn<QString>("effect");
        QTest::addColumn<QString>("queueSql");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("messageBeforeReread");

        QTest::newRow("A accept client") << "frmClientesPendientes" << 0 << 4 << "Aceptada"
                                         << "SELECT Nombre FROM clientes WHERE NumeroCliente=%1"
                                         << "SELECT ClienteAceptado FROM clientes WHERE NumeroCliente=%1"
                                         << "1"
                                         << "SELECT count(*) FROM ClientesPendientes WHERE NumeroCliente=%1"
                                         << "Cliente aceptado" << false;
        QTest::newRow("B confirm contract")
            << "frmContratosPendientes" << 0 << 2 << "inquilino"
            << "SELECT TipoContrato FROM contratos WHERE NumeroCliente=%1"
            << "SELECT count(*) FROM contratos WHERE NumeroCliente=%1 AND ContratoModificado"
            << "1"
            << "SELECT count(*) FROM ContratosPendientes WHERE NumeroCliente=%1"
            << "Contrato confirmado" << true;
        QTest::newRow("C accept service")
            << "frmPropiedadesPendientesServicio" << 1 << 2 << "piso reformado"
            << "SELECT TipoPropiedad FROM propiedades WHERE NumeroPropiedad=%1"
            << "SELECT coalesce(Servicio, '') FROM propiedades WHERE NumeroPropiedad=%1"
            << ""
            << "SELECT count(*) FROM PropiedadesPendientesServicio WHERE NumeroPropiedad=%1"
            << "Servicio aceptado" << false;
        QTest::newRow("D store appraisal")
            << "frmPropiedadesPendientesTasacion" << 1 << 3 << "98000"
            << "SELECT Tasacion FROM propiedades WHERE NumeroPropiedad=%1"
            << "SELECT Tasacion FROM propiedades WHERE NumeroPropiedad=%1"
            << "98000"
            << "SELECT count(*) FROM PropiedadesPendientesTasacion WHERE NumeroPropiedad=%1"
            << "Propiedad actualizada" << false;
        QTest::newRow("E contract reviewed")
            << "frmConsultaContratosModificados" << 17 << 18 << "revisado"
            << "SELECT TipoContrato FROM contratos WHERE NumeroContrato=%1"
            << "SELECT ContratoModificado FROM contratos WHERE NumeroContrato=%1"
            << "0"
            << "SELECT count(*) FROM ConsultaContratosModificados WHERE NumeroContrato=%1"
            << "Contrato revisado" << false;
    }
    void accept() {
        QFETCH(QString, screen);
        QFETCH(int, keyField);
        QFETCH(int, editField);
        QFETCH(QString, editText);
        QFETCH(QString, editSql);
        QFETCH(QString, effectSql);
        QFETCH(QString, effect);
        QFETCH(QString, queueSql);
        QFETCH(QString, message);
        QFETCH(bool, messageBeforeReread);
        ReviewFixture f;
        ReviewScreen &s = f.open(screen);
        const QString key = s.ui().text(keyField)->text();
        QCOMPARE(f.text(sql(queueSql, key)), QStringLiteral("1"));
        if (QCheckBox *print = s.ui().printBox)
            testsupport::userClick(print); // the print box is read by nothing
        s.ui().text(editField)->setText(editText);

        const Press p = pressAccept(f, s);

        QCOMPARE(f.text(sql(effectSql, key)), effect);
        QCOMPARE(f.text(sql(editSql, key)), editText);
        QCOMPARE(f.text(sql(queueSql, key)), QStringLiteral("0"));
        // One information box without a title of its own, before or after the queue was re-read.
        QCOMPARE(f.runtime->shownMessages().size(), size_t{1});
        QCOMPARE(f.lastMessage(), message);
        QCOMPARE(f.runtime->shownMessages().back().icon, toolkit::Icon::Information);
        QCOMPARE(f.runtime->shownMessages().back().title, f.runtime->title());
        QCOMPARE(p.messagesAtReread, messageBeforeReread ? 1L : 0L);
        // The screen stands on the first row of the re-read queue, which no longer lists the entry.
        const std::int64_t left = f.db.count(s.design().recordSource.from());
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: %1").arg(left > 0 ? 1 : 0));
        QCOMPARE(s.ui().grid->model()->rowCount(), static_cast<int>(left) + 1);
        QVERIFY(!f.runtime->busy());
    }

    void contractStoresTodayAndOnes() {
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmContratosPendientes"));
        const std::string client = s.ui().text(0)->text().toStdString();
        const QString type = s.ui().text(2)->text();
        const QString before = f.text("SELECT coalesce(max(NumeroContrato), 0) FROM contratos");
        testsupport::userClick(s.ui().acceptButton);
        const std::string row = " FROM contratos WHERE NumeroCliente=" + client;
        QCOMPARE(f.text("SELECT count(*)" + row), QStringLiteral("1"));
        QCOMPARE(f.text("SELECT FechaAlta" + row), QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(f.text("SELECT ContratoActivo" + row), QStringLiteral("1"));
        QCOMPARE(f.text("SELECT ContratoModificado" + row), QStringLiteral("1"));
        if (!TempDatabase::onServer()) // stored as the number 1, not the text '1'
            QCOMPARE(f.text("SELECT typeof(ContratoActivo) || typeof(ContratoModificado)" + row),
                     QStringLiteral("integerinteger"));
        QCOMPARE(f.text("SELECT TipoContrato" + row), type);
        QCOMPARE(f.text("SELECT CASE WHEN ContratoCumplido THEN 1 ELSE 0 END" + row), QStringLiteral("0"));
        QVERIFY(f.text("SELECT NumeroContrato" + row).toLongLong() > before.toLongLong());
        // The new contract enters the queue of modified contracts.
        QCOMPARE(
            f.text("SELECT count(*) FROM ConsultaContratosModificados WHERE \"Contratos.NumeroCliente\"=" +
                   client),
            QStringLiteral("1"));
    }

    void reviewStoresNoRow() {
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmConsultaContratosModificados"));
        const std::int64_t rows = total(f.db);
        const QString sequences = f.list(TempDatabase::countersSql());
        testsupport::userClick(s.ui().acceptButton);
        QCOMPARE(f.lastMessage(), QStringLiteral("Contrato revisado"));
        QCOMPARE(total(f.db), rows);
        QCOMPARE(f.list(TempDatabase::countersSql()), sequences);
        QVERIFY(!s.records().isNewRow());
    }

    void acceptWithNoChangeStillReports() {
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmPropiedadesPendientesTasacion"));
        const std::int64_t queued = f.db.count("PropiedadesPendientesTasacion");
        testsupport::userClick(s.ui().acceptButton);
        QCOMPARE(f.lastMessage(), QStringLiteral("Propiedad actualizada"));
        QCOMPARE(f.db.count("PropiedadesPendientesTasacion"), queued);
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: 1"));
    }

    // A failing action shows the error, stores nothing of its own and keeps the user's pending edits.
    void failureKeepsEdits_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("editField");
        QTest::addColumn<QString>("editText");
        QTest::addColumn<bool>("lockFile");
        QTest::addColumn<int>("actionField"); // the field the action itself sets, put back; -1 none
        QTest::addColumn<QString>("unchangedSql");
        QTest::addColumn<QString>("success");
        QTest::addColumn<QString>("actionSql"); // what the action alone changes
        QTest::newRow("A refused age") << "frmClientesPendientes" << 8 << "abc" << false << 3
                                       << "SELECT CAST(ClienteAceptado AS TEXT) || '/' || coalesce(CAST(Edad "
                                          "AS TEXT), '') FROM clientes "
                                          "WHERE NumeroCliente=%1"
                                       << "Cliente aceptado"
                                       << "SELECT ClienteAceptado FROM clientes WHERE NumeroCliente=%1";
        QTest::newRow("A locked file")
            << "frmClientesPendientes" << 4 << "Bloqueada" << true << 3
            << "SELECT CAST(ClienteAceptado AS TEXT) || '/' || Nombre FROM clientes WHERE NumeroCliente=%1"
            << "Cliente aceptado"
            << "SELECT ClienteAceptado FROM clientes WHERE NumeroCliente=%1";
        QTest::newRow("B locked file")
            << "frmContratosPendientes" << 2 << "inquilino" << true << -1 << "SELECT count(*) FROM contratos"
            << "Contrato confirmado"
            << "SELECT count(*) FROM contratos";
        QTest::newRow("C refused appraisal")
            << "frmPropiedadesPendientesServicio" << 3 << "mucho" << false << 4
            << "SELECT Servicio || coalesce(CAST(Tasacion AS TEXT), '') FROM propiedades "
               "WHERE NumeroPropiedad=%1"
            << "Servicio aceptado"
            << "SELECT Servicio FROM propiedades WHERE NumeroPropiedad=%1";
        QTest::newRow("E refused age")
            << "frmConsultaContratosModificados" << 8 << "abc" << false << 23
            << "SELECT CAST(ContratoModificado AS TEXT) || '/' || (SELECT count(*) FROM contratos) FROM "
               "contratos WHERE NumeroContrato=%2"
            << "Contrato revisado"
            << "SELECT ContratoModificado FROM contratos WHERE NumeroContrato=%2";
    }
    void failureKeepsEdits() {
        QFETCH(QString, screen);
        QFETCH(int, editField);
        QFETCH(QString, editText);
        QFETCH(bool, lockFile);
        QFETCH(int, actionField);
        QFETCH(QString, unchangedSql);
        QFETCH(QString, success);
        QFETCH(QString, actionSql);
        ReviewFixture f;
        ReviewScreen &s = f.open(screen);
        const std::string check = aboutEntry(s, unchangedSql);
        const std::string action = aboutEntry(s, actionSql);
        const QString before = f.text(check);
        const QString actionBefore = f.text(action);
        QVERIFY(!before.isEmpty());
        const bool actionValue =
            actionField >= 0 && s.ui().check(actionField) && s.ui().check(actionField)->isChecked();
        const QString actionText =
            actionField >= 0 && s.ui().text(actionField) ? s.ui().text(actionField)->text() : QString();
        const QString original = s.ui().text(editField)->text();
        s.ui().text(editField)->setText(editText);

        std::shared_ptr<engine::Database> other;
        std::unique_ptr<engine::Transaction> lock;
        if (lockFile) { // another program holds the file for writing past the busy timeout
            other = f.db.open();
            lock = std::make_unique<engine::Transaction>(*other);
            // A server locks rows, not the database: the other desk holds the entry's client.
            if (TempDatabase::onServer())
                other->connection().execute(
                    portable(aboutEntry(s, "SELECT 1 FROM clientes WHERE NumeroCliente=%1 FOR UPDATE")));
        }
        testsupport::userClick(s.ui().acceptButton);
        lock.reset();

        QCOMPARE(f.text(check), before);
        QCOMPARE(f.runtime->shownMessages().size(), size_t{1});
        QVERIFY(f.lastMessage() != success);
        QCOMPARE(f.runtime->shownMessages().back().icon, toolkit::Icon::Critical);
        // The program and the screen go on, with the user's edit and the entry as they were.
        QVERIFY(!f.runtime->ended());
        QVERIFY(s.isVisible());
        QCOMPARE(s.ui().text(editField)->text(), editText);
        QVERIFY(s.ui().text(editField)->dataChanged());
        if (actionField >= 0 && s.ui().check(actionField))
            QCOMPARE(s.ui().check(actionField)->isChecked(), actionValue);
        if (actionField >= 0 && s.ui().text(actionField))
            QCOMPARE(s.ui().text(actionField)->text(), actionText);
        QVERIFY(!f.runtime->busy());
        QVERIFY(!s.records().isNewRow());
        // Once the cause is gone, the user's edit is written as any edit (on a refresh here) and the
        // action's own change is not: the entry is still to be handled.
        if (!lockFile)
            s.ui().text(editField)->setText(original);
        s.records().refresh();
        QCOMPARE(f.text(action), actionBefore);
        // And the same press works.
        testsupport::userClick(s.ui().acceptButton);
        QCOMPARE(f.lastMessage(), success);
    }

    // The contract goes to the entry's own client, whatever was typed over its number.
    void contractGoesToTheEntrysClient_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("another client's number") << "%1";
        QTest::newRow("emptied") << "";
        QTest::newRow("no number") << "abc";
    }
    void contractGoesToTheEntrysClient() {
        QFETCH(QString, typed);
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmContratosPendientes"));
        const QString client = s.ui().text(0)->text();
        const QString other =
            f.text("SELECT max(NumeroCliente) FROM clientes WHERE NumeroCliente <> " + client.toStdString());
        const std::string othersContracts =
            "SELECT count(*) FROM contratos WHERE NumeroCliente = " + other.toStdString();
        const QString before = f.text(othersContracts);
        s.ui().text(0)->setText(typed.contains(QLatin1String("%1")) ? typed.arg(other) : typed);
        testsupport::userClick(s.ui().acceptButton);
        QCOMPARE(f.runtime->shownMessages().front().text, QStringLiteral("Contrato confirmado"));
        QCOMPARE(f.text("SELECT count(*) FROM contratos WHERE NumeroCliente = " + client.toStdString()),
                 QStringLiteral("1"));
        QCOMPARE(f.text(othersContracts), before);
    }

    // Another desk changed the current entry after the screen read it: deleted, the action is refused
    // with a message and writes nothing; already handled, it does not act a second time.
    void entryChangedElsewhere_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("otherSql"); // %1 the entry's client or property, %2 its contract
        QTest::addColumn<int>("editField");    // a value the user typed first; -1 none
        QTest::addColumn<QString>("message");  // a part of the message shown
        const QString deleteClient =
            "DELETE FROM contratos WHERE NumeroCliente=%1; DELETE FROM propiedades WHERE "
            "NumeroCliente=%1; DELETE FROM clientes WHERE NumeroCliente=%1";
        QTest::newRow("A deleted") << "frmClientesPendientes" << deleteClient << -1
                                   << "Otro usuario ha eliminado";
        QTest::newRow("A accepted") << "frmClientesPendientes"
                                    << "UPDATE clientes SET ClienteAceptado=true WHERE NumeroCliente=%1" << -1
                                    << "Cliente aceptado";
        QTest::newRow("B deleted") << "frmContratosPendientes" << deleteClient << -1
                                   << "Otro usuario ha eliminado";
        QTest::newRow("B confirmed")
            << "frmContratosPendientes"
            << "INSERT INTO contratos (NumeroCliente, TipoContrato) VALUES (%1, 'otro')" << -1
            << "Este cliente ya tiene un contrato";
        QTest::newRow("C deleted") << "frmPropiedadesPendientesServicio"
                                   << "DELETE FROM propiedades WHERE NumeroPropiedad=%1" << -1
                                   << "Otro usuario ha eliminado";
        QTest::newRow("D deleted") << "frmPropiedadesPendientesTasacion"
                                   << "DELETE FROM propiedades WHERE NumeroPropiedad=%1" << 3
                                   << "Otro usuario ha eliminado";
        QTest::newRow("E deleted") << "frmConsultaContratosModificados"
                                   << "DELETE FROM contratos WHERE NumeroContrato=%2" << -1
                                   << "Otro usuario ha eliminado";
    }
    void entryChangedElsewhere() {
        QFETCH(QString, screen);
        QFETCH(QString, otherSql);
        QFETCH(int, editField);
        QFETCH(QString, message);
        ReviewFixture f;
        ReviewScreen &s = f.open(screen);
        f.db.exec(aboutEntry(s, otherSql));
        QVERIFY(s.records().userAction([&] { s.records().moveFirst(); })); // read afresh
        if (editField >= 0)
            s.ui().text(editField)->setText(QStringLiteral("12345"));
        // Every table's rows and every queue's kept length: the same before the press and after.
        const std::string everything =
            "SELECT (SELECT count(*) FROM clientes) || '/' || (SELECT count(*) FROM propiedades) "
            "|| '/' || (SELECT count(*) FROM contratos) || '/' || "
            "(SELECT " +
            TempDatabase::joined("filas") + " FROM recuentos)";
        const QString before = f.text(everything);
        testsupport::userClick(s.ui().acceptButton);
        QCOMPARE(f.text(everything), before);
        QVERIFY2(f.runtime->shownMessages().front().text.contains(message), qPrintable(f.lastMessage()));
        QVERIFY(!f.runtime->ended());
        QVERIFY(s.isVisible());
        // The refused action leaves nothing pending of its own: the user moves on without a new error.
        if (editField < 0) {
            const size_t messages = f.runtime->shownMessages().size();
            QVERIFY(s.records().userAction([&] { s.records().moveNext(); }));
            QCOMPARE(f.runtime->shownMessages().size(), messages);
        }
        // The queue's kept lengths stay exact.
        for (const data::Queue &queue : data::kQueues)
            QCOMPARE(f.text(std::string("SELECT filas FROM recuentos WHERE vista='") + queue.view + "'"),
                     QString::number(f.db.count(queue.view)));
    }

    // Two desks confirm the same client's contract at the same moment, round after round: one stores it,
    // the other is refused with the text that blames no one, and no client ever has two.
    void twoDesksConfirmAtOnce() {
        constexpr int kRounds = 60;
        TempDatabase db;
        const std::array desks{db.open(), db.open()};
        std::barrier start(static_cast<std::ptrdiff_t>(desks.size()));
        for (int round = 0; round < kRounds; ++round) {
            db.exec("INSERT INTO clientes (Nombre, ClienteAceptado) VALUES ('Ronda', true)");
            const std::int64_t client =
                std::get<std::int64_t>(db.scalar("SELECT max(NumeroCliente) FROM clientes"));
            std::array<QString, 2> outcome;
            std::vector<std::thread> threads;
            for (size_t d = 0; d < desks.size(); ++d)
                threads.emplace_back([&, d] {
                    start.arrive_and_wait();
                    try {
                        review::steps::confirmContract(
                            *desks[d], {client, "comprador",
                                        std::chrono::year_month_day{std::chrono::year{2024} / 3 / 1}});
                        outcome[d] = QStringLiteral("stored");
                    } catch (const engine::EngineError &e) {
                        outcome[d] = QString::number(e.number()) + ' ' + QString::fromStdString(e.text());
                    }
                });
            for (std::thread &thread : threads)
                thread.join();
            std::sort(outcome.begin(), outcome.end());
            QCOMPARE(outcome[0], QStringLiteral("3027 Este cliente ya tiene un contrato."));
            QCOMPARE(outcome[1], QStringLiteral("stored"));
            QCOMPARE(
                db.scalar("SELECT count(*) FROM contratos WHERE NumeroCliente = " + std::to_string(client)),
                engine::Value(std::int64_t{1}));
        }
        QCOMPARE(db.scalar("SELECT filas FROM recuentos WHERE vista = 'ContratosPendientes'"),
                 engine::Value(db.count("ContratosPendientes")));
    }

    void emptyQueueReportsNoCurrentRecord() {
        ReviewFixture f(TempDatabase::Contents::Empty);
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        testsupport::userClick(s.ui().acceptButton);
        QCOMPARE(f.runtime->shownMessages().size(), size_t{1});
        QVERIFY(f.lastMessage().contains(QString::number(engine::err::kNoCurrentRecord)));
        QVERIFY(!s.ui().check(3)->isChecked());
        QVERIFY(s.isVisible());
        // The appraisal action has nothing to store either, and says so in the same way.
        ReviewScreen &d = f.open(QStringLiteral("frmPropiedadesPendientesTasacion"));
        testsupport::userClick(d.ui().acceptButton);
        QCOMPARE(f.runtime->shownMessages().size(), size_t{2});
        QVERIFY(f.lastMessage().contains(QString::number(engine::err::kNoCurrentRecord)));
        QVERIFY(d.isVisible());
    }

    // One client through every queue: intake, acceptance, contract, review, service, appraisal.
    void wholeFlow() {
        ReviewFixture f;
        // Intake: a buyer and the buyer's property, typed into the intake window and stored.
        intake::ClientIntakeForm form(*f.runtime, engine::DBEngine::instance());
        form.show();
        const QStringList texts{"comprador", "Lucía",     "Martín",    "Soler",    "12345678Z",
                                "34",        "612345678", "08012",     "Mallorca", "Barcelona",
                                "piso",      "932223344", "08013",     "Provença", "12",
                                "3",         "Barcelona", "Barcelona", ""}; // Text1..Text19; no appraisal yet
        for (int i = 0; i < texts.size(); ++i)
            form.ui().boxes[size_t(i)]->setText(texts[i]);
        testsupport::userClick(form.ui().acceptButton);
        QCOMPARE(f.lastMessage(), QStringLiteral("Cliente insertado"));
        const QString client = f.text("SELECT max(NumeroCliente) FROM clientes WHERE Nombre='Lucía'");
        QVERIFY(!client.isEmpty());
        const QString property = f.text("SELECT max(NumeroPropiedad) FROM propiedades WHERE NumeroCliente=" +
                                        client.toStdString());
        QVERIFY(!property.isEmpty());
        const auto listed = [&](const char *view, const char *column, const QString &key) {
            return f
                .text(std::string("SELECT count(*) FROM ") + view + " WHERE \"" + column +
                      "\"=" + key.toStdString())
                .toInt();
        };
        const auto accept = [&](const QString &screen, const QString &column, const QString &key,
                                const QString &done) {
            ReviewScreen &s = f.open(screen);
            QVERIFY2(testsupport::selectRowWith(s, column, key), qPrintable(screen));
            testsupport::userClick(s.ui().acceptButton);
            QCOMPARE(f.lastMessage(), done);
            QVERIFY(!testsupport::gridColumn(s, column).split(',').contains(key));
            testsupport::userClick(s.ui().backButton);
        };

        QCOMPARE(listed("ClientesPendientes", "NumeroCliente", client), 1);
        accept(QStringLiteral("frmClientesPendientes"), QStringLiteral("NumeroCliente"), client,
               QStringLiteral("Cliente aceptado"));
        QCOMPARE(listed("ClientesPendientes", "NumeroCliente", client), 0);

        QCOMPARE(listed("ContratosPendientes", "NumeroCliente", client), 1);
        accept(QStringLiteral("frmContratosPendientes"), QStringLiteral("NumeroCliente"), client,
               QStringLiteral("Contrato confirmado"));
        QCOMPARE(listed("ContratosPendientes", "NumeroCliente", client), 0);

        const QString contract =
            f.text("SELECT NumeroContrato FROM contratos WHERE NumeroCliente=" + client.toStdString());
        QCOMPARE(listed("ConsultaContratosModificados", "NumeroContrato", contract), 1);
        accept(QStringLiteral("frmConsultaContratosModificados"), QStringLiteral("NumeroContrato"), contract,
               QStringLiteral("Contrato revisado"));
        QCOMPARE(listed("ConsultaContratosModificados", "NumeroContrato", contract), 0);
        QCOMPARE(
            f.text("SELECT ContratoModificado FROM contratos WHERE NumeroContrato=" + contract.toStdString()),
            QStringLiteral("0"));

        // A service request is typed on the property where staff find it, and written when the screen closes.
        QCOMPARE(listed("PropiedadesPendientesServicio", "NumeroPropiedad", property), 0);
        {
            ReviewScreen &s = f.open(QStringLiteral("frmPropiedadesPendientesTasacion"));
            QVERIFY(testsupport::selectRowWith(s, QStringLiteral("NumeroPropiedad"), property));
            s.ui().text(4)->setText(QStringLiteral("Fotografías y cartel"));
            testsupport::userClick(s.ui().backButton);
        }
        QCOMPARE(listed("PropiedadesPendientesServicio", "NumeroPropiedad", property), 1);
        accept(QStringLiteral("frmPropiedadesPendientesServicio"), QStringLiteral("NumeroPropiedad"),
               property, QStringLiteral("Servicio aceptado"));
        QCOMPARE(listed("PropiedadesPendientesServicio", "NumeroPropiedad", property), 0);

        QCOMPARE(listed("PropiedadesPendientesTasacion", "NumeroPropiedad", property), 1);
        {
            ReviewScreen &s = f.open(QStringLiteral("frmPropiedadesPendientesTasacion"));
            QVERIFY(testsupport::selectRowWith(s, QStringLiteral("NumeroPropiedad"), property));
            s.ui().text(3)->setText(QStringLiteral("415000"));
            testsupport::userClick(s.ui().acceptButton);
            QCOMPARE(f.lastMessage(), QStringLiteral("Propiedad actualizada"));
            QVERIFY(
                !testsupport::gridColumn(s, QStringLiteral("NumeroPropiedad")).split(',').contains(property));
        }
        QCOMPARE(listed("PropiedadesPendientesTasacion", "NumeroPropiedad", property), 0);
        QCOMPARE(f.text("SELECT Tasacion FROM propiedades WHERE NumeroPropiedad=" + property.toStdString()),
                 QStringLiteral("415000"));
    }
};

QTEST_MAIN(TestReviewActions)
#include "test_review_actions.moc"
