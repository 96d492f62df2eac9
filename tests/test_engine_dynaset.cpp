// The dynaset a data bar runs: the queues' record sources, keys in memory with rows fetched by key,
// pending edits written to the base rows (through single-table views and the join), new and deleted rows.
#include <QtTest>

#include <QProcess>

#include <sqlite3.h>

#include <memory>
#include <string>

#include "data/bulk_data.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/records/dynaset.h"
#include "engine/records/record_source.h"
#include "engine/sqlite/sqlite_util.h"
#include "engine/text/convert.h"
#include "engine/text/value_text.h"
#include "support/portable_sql.h"
#include "support/queue_sources.h"
#include "support/readers_held.h"
#include "support/temp_database.h"

using engine::Dynaset;
using engine::RecordSource;
using engine::Value;
using namespace testsupport::sources;

// Lets engine::Value be a QTest data column, as writeBack's expected stored value is.
Q_DECLARE_METATYPE(engine::Value)

namespace {

// Throws instead of returning -1, so a misspelt column name in a data row stops the test at once
// rather than being used as an index.
int column(Dynaset &rs, const char *name) {
    const int index = rs.columnIndex(name);
    if (index < 0)
        throw std::runtime_error(std::string("no column ") + name);
    return index;
}

} // namespace

class TestEngineDynaset : public QObject {
    Q_OBJECT

private slots:
    // Each queue opens on its first row and lists the view's rows in the view's key order, with every
    // column resolved to its base table and column.
    void queuesOpenInKeyOrder_data() {
        QTest::addColumn<RecordSource>("source");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("key");
        QTest::newRow("ClientesPendientes") << kClientesPendientes << "ClientesPendientes"
                                            << "NumeroCliente";
        QTest::newRow("ContratosPendientes") << kContratosPendientes << "ContratosPendientes"
                                             << "NumeroCliente";
        QTest::newRow("Servicio") << kServicio << "PropiedadesPendientesServicio"
                                  << "NumeroPropiedad";
        QTest::newRow("Tasacion") << kTasacion << "PropiedadesPendientesTasacion"
                                  << "NumeroPropiedad";
        QTest::newRow("Modificados") << kModificados << "ConsultaContratosModificados"
                                     << "NumeroContrato";
    }
    void queuesOpenInKeyOrder() {
        QFETCH(RecordSource, source);
        QFETCH(QString, view);
        QFETCH(QString, key);
        // The demo contents fill the queues, so each one has rows to list.
        TempDatabase file(TempDatabase::Contents::Demo);
        Dynaset rs(file.open(), source);
        QVERIFY(rs.recordCount() > 0);
        // The dynaset's row count must match a direct count of the view.
        QCOMPARE(rs.recordCount(), file.count(view.toStdString()));
        QCOMPARE(rs.absolutePosition(), 0);
        auto db = file.open();
        // The reference query: ordered by the key; the joined view is ordered by client, then
        // contract, and its client column is quoted because its name holds a dot.
        engine::Statement expected(
            *db, portable("SELECT * FROM " + view.toStdString() + " ORDER BY " +
                          (key == "NumeroContrato" ? "\"Clientes.NumeroCliente\", NumeroContrato"
                                                   : key.toStdString())));
        QCOMPARE(rs.columnCount(), expected.columnCount());
        for (int c = 0; c < rs.columnCount(); ++c) {
            QCOMPARE(QString::fromStdString(rs.column(c).name),
                     QString::fromStdString(expected.columnName(c)));
            // Every column has to resolve to a base table; an empty one would leave edits nowhere
            // to go.
            QVERIFY(!rs.column(c).baseTable.empty());
        }
        // value(row, c) reads any row by position, without moving the current row, so the whole
        // queue is checked against the reference in one pass.
        for (std::int64_t row = 0; expected.step(); ++row)
            for (int c = 0; c < rs.columnCount(); ++c)
                QCOMPARE(rs.value(row, c), expected.column(c));
        // After moveLast the position is the last index: count minus one.
        rs.moveLast();
        QCOMPARE(rs.absolutePosition(), rs.recordCount() - 1);
    }

    void columnsResolveToBaseTables_data() {
        QTest::addColumn<RecordSource>("source");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("maxLength");
        using K = engine::ColumnKind;
        // A counter is the table's own numbering; a maxLength of 0 here and for other non-text
        // kinds means no length limit is kept.
        QTest::newRow("client number") << kClientesPendientes << "NumeroCliente"
                                       << "clientes"
                                       << "NumeroCliente" << int(K::Counter) << 0;
        // Telefono keeps its length of 9, which the refusal below uses: ten digits are one too
        // many.
        QTest::newRow("phone") << kClientesPendientes << "Telefono"
                               << "clientes"
                               << "Telefono" << int(K::Text) << 9;
        QTest::newRow("accepted") << kContratosPendientes << "ClienteAceptado"
                                  << "clientes"
                                  << "ClienteAceptado" << int(K::YesNo) << 0;
        QTest::newRow("appraisal") << kTasacion << "Tasacion"
                                   << "propiedades"
                                   << "Tasacion" << int(K::Number) << 0;
        // The property queue's NumeroCliente is the property's plain number column, not the
        // client's counter.
        QTest::newRow("property's client") << kServicio << "NumeroCliente"
                                           << "propiedades"
                                           << "NumeroCliente" << int(K::Number) << 0;
        // Both tables in the join have NumeroCliente, so each is named with its table; the
        // client's is the counter, the contract's a plain number.
        QTest::newRow("joined: client key") << kModificados << "Clientes.NumeroCliente"
                                            << "clientes"
                                            << "NumeroCliente" << int(K::Counter) << 0;
        QTest::newRow("joined: contract's client") << kModificados << "Contratos.NumeroCliente"
                                                   << "contratos"
                                                   << "NumeroCliente" << int(K::Number) << 0;
        QTest::newRow("joined: client column") << kModificados << "Nombre"
                                               << "clientes"
                                               << "Nombre" << int(K::Text) << 20;
        QTest::newRow("joined: contract column") << kModificados << "FechaAlta"
                                                 << "contratos"
                                                 << "FechaAlta" << int(K::Date) << 0;
        // Telefono is in both tables but is taken from clientes.
        QTest::newRow("joined: same name in both") << kModificados << "Telefono"
                                                   << "clientes"
                                                   << "Telefono" << int(K::Text) << 9;
    }
    void columnsResolveToBaseTables() {
        QFETCH(RecordSource, source);
        QFETCH(QString, column);
        QFETCH(QString, table);
        QFETCH(QString, base);
        QFETCH(int, kind);
        QFETCH(int, maxLength);
        TempDatabase file;
        Dynaset rs(file.open(), source);
        // ::column is needed because the fetched QString named column hides the helper.
        const engine::ColumnInfo &info = rs.column(::column(rs, column.toUtf8().constData()));
        QCOMPARE(QString::fromStdString(info.baseTable), table);
        QCOMPARE(QString::fromStdString(info.baseColumn), base);
        QCOMPARE(int(info.kind), kind);
        QCOMPARE(info.maxLength, maxLength);
    }

    // An edit of the current row goes to the base row of the column's own table, by key.
    void writeBack_data() {
        QTest::addColumn<RecordSource>("source");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("check"); // SQL over the base table; ?1 is the row's key
        QTest::addColumn<QString>("keyColumn");
        QTest::addColumn<Value>("stored");
        // The typed text is converted by the column's kind: "1" becomes whole 1 for a yes/no, ""
        // becomes no value for both a number and a text, "125000,5" becomes 125000.5 with a
        // decimal comma, and "1/6/2024" read as day/month/year is stored as the text 2024-06-01.
        QTest::newRow("view: name") << kClientesPendientes << "Nombre"
                                    << "Begoña"
                                    << "SELECT Nombre FROM clientes WHERE NumeroCliente = ?1"
                                    << "NumeroCliente" << text("Begoña");
        QTest::newRow("view: accepted") << kClientesPendientes << "ClienteAceptado"
                                        << "1"
                                        << "SELECT ClienteAceptado FROM clientes WHERE NumeroCliente = ?1"
                                        << "NumeroCliente" << whole(1);
        QTest::newRow("view: age emptied") << kClientesPendientes << "Edad"
                                           << ""
                                           << "SELECT Edad FROM clientes WHERE NumeroCliente = ?1"
                                           << "NumeroCliente" << Value();
        QTest::newRow("view: text emptied is no value")
            << kServicio << "Servicio"
            << ""
            << "SELECT Servicio FROM propiedades WHERE NumeroPropiedad = ?1"
            << "NumeroPropiedad" << Value();
        QTest::newRow("view: appraisal with comma")
            << kTasacion << "Tasacion"
            << "125000,5"
            << "SELECT Tasacion FROM propiedades WHERE NumeroPropiedad = ?1"
            << "NumeroPropiedad" << Value(125000.5);
        // SQL-shaped text comes back exactly as typed.
        QTest::newRow("view: injection-shaped text")
            << kTasacion << "TipoPropiedad"
            << "'); DELETE FROM clientes; --"
            << "SELECT TipoPropiedad FROM propiedades WHERE NumeroPropiedad = ?1"
            << "NumeroPropiedad" << text("'); DELETE FROM clientes; --");
        // In the join, a client column is written to clientes by the client's key, a contract
        // column to contratos by the contract's key.
        QTest::newRow("join: client column to clientes")
            << kModificados << "Nombre"
            << "Remedios"
            << "SELECT Nombre FROM clientes WHERE NumeroCliente = ?1"
            << "Clientes.NumeroCliente" << text("Remedios");
        QTest::newRow("join: contract column to contratos")
            << kModificados << "TipoContrato"
            << "alquiler"
            << "SELECT TipoContrato FROM contratos WHERE NumeroContrato = ?1"
            << "NumeroContrato" << text("alquiler");
        QTest::newRow("join: reviewed")
            << kModificados << "ContratoModificado"
            << "0"
            << "SELECT ContratoModificado FROM contratos WHERE NumeroContrato = ?1"
            << "NumeroContrato" << whole(0);
        QTest::newRow("join: date typed d/m/yyyy")
            << kModificados << "FechaCumplimiento"
            << "1/6/2024"
            << "SELECT FechaCumplimiento FROM contratos WHERE NumeroContrato = ?1"
            << "NumeroContrato" << text("2024-06-01");
    }
    void writeBack() {
        QFETCH(RecordSource, source);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, check);
        QFETCH(QString, keyColumn);
        QFETCH(Value, stored);
        TempDatabase file(TempDatabase::Contents::Demo);
        Dynaset rs(file.open(), source);
        rs.move(1); // not the first row, so that the key really picks the row
        // The key is read before the edit, so the check query finds the same base row afterwards.
        const Value key = rs.current(::column(rs, keyColumn.toUtf8().constData()));
        const int target = ::column(rs, column.toUtf8().constData());
        rs.setValue(target, typed.toStdString());
        QVERIFY(rs.hasPendingEdits());
        QCOMPARE(rs.current(target), stored); // shown at once, not yet written
        rs.update();
        QVERIFY(!rs.hasPendingEdits());
        auto db = file.open();
        // A separate connection reads what was written, not what the dynaset holds.
        engine::Statement read(*db, portable(check.toStdString()));
        read.bind(1, key);
        QVERIFY(read.step());
        QCOMPARE(read.column(0), stored);
        QCOMPARE(rs.current(target), stored); // read back from the base row
    }

    // Through the join, the client's other rows show the edit too.
    void joinedClientEditShowsInEveryRow() {
        TempDatabase file(TempDatabase::Contents::Demo);
        Dynaset rs(file.open(), kModificados);
        const int client = column(rs, "Clientes.NumeroCliente");
        std::int64_t first = -1, second = -1;
        // Finds two neighbouring rows with the same client; the last such pair found is the one
        // used.
        for (std::int64_t i = 0; i + 1 < rs.recordCount(); ++i)
            if (rs.value(i, client) == rs.value(i + 1, client)) {
                first = i;
                second = i + 1;
            }
        QVERIFY(first >= 0);
        rs.move(first);
        rs.setValue(column(rs, "Localidad"), "Ferrol");
        rs.update();
        // The other row shows the new town without being moved to, so the edit reached the shared
        // client row.
        QCOMPARE(rs.value(second, column(rs, "Localidad")), text("Ferrol"));
        // Different contracts: two rows, one client behind both.
        QVERIFY(rs.value(first, column(rs, "NumeroContrato")) !=
                rs.value(second, column(rs, "NumeroContrato")));
    }

    // Refused at the assignment, before anything reaches the database.
    void refusals_data() {
        QTest::addColumn<RecordSource>("source");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("error");
        // Ten characters against the maxLength of 9 checked above.
        QTest::newRow("text too long") << kClientesPendientes << "Telefono"
                                       << "1234567890" << engine::err::kFieldTooSmall;
        QTest::newRow("not a number") << kClientesPendientes << "Edad"
                                      << "treinta" << engine::err::kConversion;
        QTest::newRow("counter changed") << kClientesPendientes << "NumeroCliente"
                                         << "999" << engine::err::kCannotUpdateField;
        // A counter is refused only when the value differs; handing back the one shown is no edit,
        // as counterRetypedIsNoEdit checks.
        QTest::newRow("joined counter changed") << kModificados << "Clientes.NumeroCliente"
                                                << "999" << engine::err::kCannotUpdateField;
        // A link column cannot be emptied, while the age of a client can, as in writeBack.
        QTest::newRow("link emptied") << kModificados << "Contratos.NumeroCliente"
                                      << "" << engine::err::kConversion;
        QTest::newRow("property link emptied") << kServicio << "NumeroCliente"
                                               << "" << engine::err::kConversion;
        // 31 February does not exist, so the date is refused rather than moved on to March.
        QTest::newRow("date that does not exist") << kModificados << "FechaAlta"
                                                  << "31/2/2024" << engine::err::kConversion;
        QTest::newRow("yes/no from words") << kModificados << "ContratoActivo"
                                           << "tal vez" << engine::err::kConversion;
    }
    void refusals() {
        QFETCH(RecordSource, source);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(int, error);
        TempDatabase file(TempDatabase::Contents::Demo);
        Dynaset rs(file.open(), source);
        QCOMPARE(
            errorOf([&] { rs.setValue(::column(rs, column.toUtf8().constData()), typed.toStdString()); }),
            error);
        // A refused assignment leaves nothing pending.
        QVERIFY(!rs.hasPendingEdits());
    }

    // A counter box handing back the number it shows is no change.
    void counterRetypedIsNoEdit() {
        TempDatabase file(TempDatabase::Contents::Demo);
        Dynaset rs(file.open(), kModificados);
        const int key = column(rs, "Clientes.NumeroCliente");
        // Neither the displayed text nor the value itself counts as a change.
        rs.setValue(key, engine::valueText(rs.current(key)));
        rs.setValue(key, rs.current(key));
        QVERIFY(!rs.hasPendingEdits());
    }

    // A write the database refuses leaves everything as it was, with the edit still pending.
    void refusedWriteStaysPending() {
        TempDatabase file(TempDatabase::Contents::Demo);
        Dynaset rs(file.open(), kModificados);
        const Value contract = rs.current(column(rs, "NumeroContrato"));
        rs.setValue(column(rs, "TipoContrato"), "traspaso");
        // Two pending edits on the same contract, the second one breaking the link to the client.
        rs.setValue(column(rs, "Contratos.NumeroCliente"), "999"); // no such client
        QCOMPARE(errorOf([&] { rs.update(); }), engine::err::kConstraint);
        QVERIFY(rs.hasPendingEdits());
        auto db = file.open();
        engine::Statement read(*db, portable("SELECT TipoContrato FROM contratos WHERE NumeroContrato = ?1"));
        read.bind(1, contract);
        QVERIFY(read.step());
        // The type edit was not written either: the whole update failed, not just the column that
        // broke.
        QVERIFY(read.column(0) != text("traspaso"));
        // Discards the pending edits, so the row shows the stored values again.
        rs.cancelUpdate();
        QVERIFY(!rs.hasPendingEdits());
        QVERIFY(rs.current(column(rs, "TipoContrato")) != text("traspaso"));
    }

    // The accept action of the modified-contracts screen: clear the flag, write it, start a blank new
    // row, refresh. The blank row is dropped and the contract leaves the queue.
    void pendingNewRowDroppedOnRequery() {
        TempDatabase file(TempDatabase::Contents::Demo);
        Dynaset rs(file.open(), kModificados);
        const std::int64_t before = rs.recordCount();
        const std::int64_t contracts = file.count("contratos");
        // Clearing the flag is what takes the contract out of the queue at the next requery.
        rs.setValue(column(rs, "ContratoModificado"), Value(std::int64_t{0}));
        rs.update();
        rs.addNew();
        QVERIFY(rs.isNewRow());
        // A new row has no position in the queue until it is stored.
        QCOMPARE(rs.absolutePosition(), -1);
        QCOMPARE(rs.current(column(rs, "ContratoActivo")), whole(0));      // the table's value for a new row
        rs.setValue(column(rs, "ContratoActivo"), Value(std::int64_t{0})); // handing back the blank value
        // Handing back the value already shown on a blank row leaves it unchanged, so it stays
        // unstored.
        QVERIFY(!rs.hasPendingEdits());
        rs.requery();
        QVERIFY(!rs.isNewRow());
        // One row fewer: the accepted contract left, and the unchanged new row was dropped rather
        // than stored.
        QCOMPARE(rs.recordCount(), before - 1);
        // No contract was added or deleted, only the flag changed.
        QCOMPARE(file.count("contratos"), contracts);
        QCOMPARE(rs.absolutePosition(), 0);
    }

    void unchangedNewRowIsNotStored() {
        TempDatabase file(TempDatabase::Contents::Demo);
        Dynaset rs(file.open(), kClientesPendientes);
        const std::int64_t clients = file.count("clientes");
        rs.move(2);
        rs.addNew();
        // An empty text is no value, the same as the blank row already holds, so the row is still
        // unchanged.
        rs.setValue(column(rs, "Nombre"), "");
        rs.update();
        QVERIFY(!rs.isNewRow());
        // Dropping the new row returns to the row that was current before addNew.
        QCOMPARE(rs.absolutePosition(), 2); // back where it was
        QCOMPARE(file.count("clientes"), clients);
    }

    void newRowIsStoredAndJoinsTheEnd() {
        TempDatabase file(TempDatabase::Contents::Demo);
        Dynaset rs(file.open(), kClientesPendientes);
        const std::int64_t rows = rs.recordCount();
        rs.addNew();
        rs.setValue(column(rs, "Nombre"), "Nuevo");
        rs.setValue(column(rs, "Edad"), "33");
        rs.update();
        QCOMPARE(rs.recordCount(), rows + 1);
        // A stored new row is appended at the end: with rows rows before it, its position is rows.
        QCOMPARE(rs.absolutePosition(), rows);
        QCOMPARE(rs.current(column(rs, "Nombre")), text("Nuevo"));
        // The counter was assigned by the database on insert and read back into the row.
        QCOMPARE(rs.current(column(rs, "NumeroCliente")),
                 file.scalar("SELECT max(NumeroCliente) FROM clientes"));
        // A column not typed takes the table's value for a new row.
        QCOMPARE(rs.current(column(rs, "ClienteAceptado")), whole(0));
    }

    // Through the join a new row may carry one table's data: a contract for an existing client.
    void newContractThroughTheJoin() {
        TempDatabase file(TempDatabase::Contents::Demo);
        Dynaset rs(file.open(), kModificados);
        rs.addNew();
        // A contract linked to existing client 1; no client columns are typed.
        rs.setValue(column(rs, "Contratos.NumeroCliente"), "1");
        rs.setValue(column(rs, "TipoContrato"), "alquiler");
        rs.setValue(column(rs, "ContratoModificado"), "1");
        rs.update();
        // After storing, the client's columns are read through the join from client 1.
        QCOMPARE(rs.current(column(rs, "Nombre")),
                 file.scalar("SELECT Nombre FROM clientes WHERE NumeroCliente = 1"));
        rs.addNew();
        rs.setValue(column(rs, "Nombre"), "x");
        rs.setValue(column(rs, "TipoContrato"), "y");
        // Typed data for both tables in one new row cannot be stored.
        QCOMPARE(errorOf([&] { rs.update(); }), engine::err::kCannotUpdate);
    }

    void deleteRows_data() {
        QTest::addColumn<RecordSource>("source");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("gone"); // table that loses one row
        QTest::addColumn<QString>("kept"); // table that keeps its rows
        // The inserted client has no properties or contracts and the highest counter, so it is the
        // last row in the queue and can be deleted.
        QTest::newRow("client without rows")
            << kClientesPendientes << "INSERT INTO clientes (Nombre) VALUES ('solo')" << 0 << "clientes"
            << "propiedades";
        QTest::newRow("property") << kServicio << "" << 0 << "propiedades"
                                  << "clientes";
        QTest::newRow("joined: the contract, not its client") << kModificados << "" << 0 << "contratos"
                                                              << "clientes";
    }
    void deleteRows() {
        QFETCH(RecordSource, source);
        QFETCH(QString, setup);
        QFETCH(int, error);
        QFETCH(QString, gone);
        QFETCH(QString, kept);
        TempDatabase file(TempDatabase::Contents::Demo);
        if (!setup.isEmpty())
            file.exec(setup.toStdString());
        // Row counts of both tables are taken before deleting, to check exactly one row went and
        // the other table kept its rows.
        const std::int64_t goneBefore = file.count(gone.toStdString());
        const std::int64_t keptBefore = file.count(kept.toStdString());
        Dynaset rs(file.open(), source);
        const std::int64_t rows = rs.recordCount();
        const std::int64_t last = rows - 1;
        // Column 1 of the row before the last, to check which row is current once the last is
        // gone.
        const Value nextToLast = rs.value(last - 1, 1);
        rs.moveLast();
        // 0 means nothing was thrown.
        QCOMPARE(errorOf([&] { rs.remove(last); }), error);
        QCOMPARE(rs.recordCount(), rows - 1);
        // Deleting the current last row moves back to the new last row, rows minus two.
        QCOMPARE(rs.absolutePosition(), rows - 2);
        QCOMPARE(rs.current(1), nextToLast);
        QCOMPARE(file.count(gone.toStdString()), goneBefore - 1);
        QCOMPARE(file.count(kept.toStdString()), keptBefore);
    }

    void clientWithPropertiesIsNotDeleted() {
        TempDatabase file(TempDatabase::Contents::Demo);
        Dynaset rs(file.open(), kClientesPendientes);
        const std::int64_t rows = rs.recordCount();
        // The first client in the demo has properties, so the database refuses, and the queue and
        // the view keep every row.
        QCOMPARE(errorOf([&] { rs.remove(0); }), engine::err::kConstraint);
        QCOMPARE(rs.recordCount(), rows);
        QCOMPARE(file.count("ClientesPendientes"), rows);
    }

    void emptyQueueAndBadSources() {
        // A fresh database with no demo contents: the queue is empty.
        TempDatabase file;
        Dynaset rs(file.open(), kClientesPendientes);
        QCOMPARE(rs.recordCount(), 0);
        QCOMPARE(rs.absolutePosition(), -1);
        QVERIFY(!rs.hasCurrent());
        // Moving to either end of an empty queue does nothing and throws nothing, unlike move(0).
        rs.moveFirst();
        rs.moveLast();
        QCOMPARE(errorOf([&] { rs.setValue(column(rs, "Nombre"), "x"); }), engine::err::kNoCurrentRecord);
        QCOMPARE(errorOf([&] { rs.current(0); }), engine::err::kNoCurrentRecord);
        QCOMPARE(errorOf([&] { rs.move(0); }), engine::err::kNoCurrentRecord);
        QCOMPARE(errorOf([&] { Dynaset(file.open(), RecordSource("ClientesPerdidos")); }),
                 engine::err::kObjectNotFound);
        // SQLite would read a quoted name that is no column as a text, and sort by nothing.
        QCOMPARE(errorOf([&] {
                     // NumeroClient misses its last letter, so the order names no column.
                     Dynaset(file.open(), RecordSource::queue("ClientesPendientes", {}, {"NumeroClient"}));
                 }),
                 engine::err::kFieldNotFound);
    }

    // An order ends in its source's key, the columns that tell every row apart: otherwise the rows
    // would stand in no one order forwards and backwards, and an entry's order values would not name it.
    void orderEndsInItsKey_data() {
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("key");
        QTest::addColumn<bool>("taken");
        QTest::newRow("the key alone")
            << QStringList{"NumeroCliente"} << QStringList{"NumeroCliente"} << true;
        QTest::newRow("a column, then the key")
            << QStringList{"PrimerApellido", "NumeroCliente"} << QStringList{"NumeroCliente"} << true;
        // Names are checked only against each other here: a and b need no real columns, since no
        // database is involved.
        QTest::newRow("a key of two columns") << QStringList{"a", "b"} << QStringList{"a", "b"} << true;
        QTest::newRow("the key not last")
            << QStringList{"NumeroCliente", "PrimerApellido"} << QStringList{"NumeroCliente"} << false;
        QTest::newRow("the key not in the order")
            << QStringList{"PrimerApellido"} << QStringList{"NumeroCliente"} << false;
        QTest::newRow("no key") << QStringList{"PrimerApellido"} << QStringList{} << false;
        // The key's columns must end the order in the key's own order.
        QTest::newRow("a key of two columns, turned")
            << QStringList{"b", "a"} << QStringList{"a", "b"} << false;
    }
    void orderEndsInItsKey() {
        QFETCH(QStringList, order);
        QFETCH(QStringList, key);
        QFETCH(bool, taken);
        std::vector<engine::OrderColumn> columns;
        std::vector<std::string> keyColumns;
        for (const QString &name : order)
            columns.emplace_back(name.toStdString());
        for (const QString &name : key)
            keyColumns.push_back(name.toStdString());
        // The source is taken when the order ends in the key; otherwise the constructor refuses
        // with kInternal.
        if (taken)
            QCOMPARE(RecordSource("clientes", columns, keyColumns).key(), keyColumns);
        else
            QCOMPARE(errorOf([&] { RecordSource("clientes", columns, keyColumns); }), engine::err::kInternal);
    }

    // A view with a computed column is read, in its order, but cannot be written.
    void computedSourceIsReadOnly() {
        TempDatabase file(TempDatabase::Contents::Demo);
        // NombreCompleto is computed, so it has no base column to write back to.
        file.exec("CREATE VIEW NombresCompletos AS "
                  "SELECT NumeroCliente, Nombre || ' ' || PrimerApellido AS NombreCompleto FROM clientes");
        Dynaset rs(file.open(),
                   RecordSource("NombresCompletos", {"NombreCompleto", "NumeroCliente"}, {"NumeroCliente"}));
        QCOMPARE(rs.recordCount(), file.count("clientes"));
        // Column 0 is NumeroCliente; the first row is the one first by full name, with the key
        // breaking ties.
        QCOMPARE(rs.current(0),
                 file.scalar("SELECT NumeroCliente FROM clientes "
                             "ORDER BY Nombre || ' ' || PrimerApellido, NumeroCliente LIMIT 1"));
        // Column 1, the computed name, cannot be written, and neither can a new row be started.
        QCOMPARE(errorOf([&] { rs.setValue(1, "x"); }), engine::err::kCannotUpdate);
        QCOMPARE(errorOf([&] { rs.addNew(); }), engine::err::kCannotUpdate);
    }

    // Names are written quoted whatever they hold (a dot, quotes, a keyword, a space), in every query the
    // dynaset makes: its rows, its keys read at once or in the background, pages read from either end.
    void awkwardNamesAreQuoted_data() {
        QTest::addColumn<bool>("counted");
        QTest::newRow("keys at once") << false;
        QTest::newRow("kept length, keys in flight") << true;
    }
    void awkwardNamesAreQuoted() {
        QFETCH(bool, counted);
        TempDatabase file;
        // A table name and column names holding quotes, a dot, a space, an apostrophe and a
        // keyword; 60 rows where Order is 61 minus the key, and a kept count of 60 in recuentos
        // under the table's name.
        file.exec("CREATE TABLE \"Tabla \"\"rara\"\"\" (\"Fila.n\"\"\" INTEGER PRIMARY KEY, \"Order\" "
                  "INTEGER, \"it's\" TEXT);"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                  "INSERT INTO \"Tabla \"\"rara\"\"\" SELECT i, 61 - i, 'fila ' || i FROM n;"
                  "INSERT INTO recuentos (vista, filas) VALUES ('Tabla \"rara\"', 60)");
        // The fourth argument names the kept count when counted; otherwise it is empty and the
        // keys are read at once.
        RecordSource source("Tabla \"rara\"", {"Fila.n\""}, {"Fila.n\""}, counted ? "Tabla \"rara\"" : "");
        const ReadersHeld hold(counted);
        Dynaset rs(file.open(), source);
        QCOMPARE(rs.recordCount(), std::int64_t{60});
        const int label = column(rs, "it's");
        // Read from the last row back, so pages are also read from the end; row r has key r + 1
        // and so the label "fila r+1".
        for (std::int64_t row = 59; row >= 0; --row)
            QCOMPARE(rs.value(row, label), Value("fila " + std::to_string(row + 1)));
        // Row 30 holds key 31, whose Order is 61 - 31 = 30, which the check below reads back.
        rs.move(30);
        rs.setValue(label, "cambiada");
        rs.update();
        QCOMPARE(file.scalar("SELECT \"Order\" FROM \"Tabla \"\"rara\"\"\" WHERE \"it's\" = 'cambiada'"),
                 whole(30));
    }

    // Past one page of rows: every position reads the right row, the last among them.
    void manyRowsReadByPosition() {
        TempDatabase file;
        // 5000 rows, more than one page.
        data::fillBulk(*file.open(), 5000);
        Dynaset rs(file.open(), kServicio);
        QCOMPARE(rs.recordCount(), file.count("PropiedadesPendientesServicio"));
        auto db = file.open();
        // ORDER BY 1 orders by NumeroPropiedad, the queue's key.
        engine::Statement keys(
            *db, portable("SELECT NumeroPropiedad, Calle FROM PropiedadesPendientesServicio ORDER BY 1"));
        const int key = column(rs, "NumeroPropiedad");
        const int street = column(rs, "Calle");
        for (std::int64_t row = 0; keys.step(); ++row) {
            QCOMPARE(rs.value(row, key), keys.column(0));
            QCOMPARE(rs.value(row, street), keys.column(1));
        }
        rs.moveLast();
        QCOMPARE(rs.current(key),
                 file.scalar("SELECT max(NumeroPropiedad) FROM PropiedadesPendientesServicio"));
        // An edit in the middle of the rows, away from the first page, must still reach exactly
        // one base row.
        rs.move(rs.recordCount() / 2);
        rs.setValue(street, "Calle Nueva");
        rs.update();
        QCOMPARE(file.scalar("SELECT count(*) FROM propiedades WHERE Calle = 'Calle Nueva'"), whole(1));
    }

    // Data bars in other processes edit through their dynasets while table record sets add rows.
    void dynasetsAndRecordsetsWriteAtOnce() {
        TempDatabase file(TempDatabase::Contents::Demo);
        // The helper program is found through BREZO_BUILD_DIR.
        const QString writer = QString::fromLocal8Bit(qgetenv("BREZO_BUILD_DIR")) + "/tests/engine_writer";
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < 4; ++i) {
            auto process = std::make_unique<QProcess>();
            // Each process makes 40 changes, named with its own prefix; the even ones edit through
            // a dynaset, the odd ones add rows.
            QStringList arguments{file.path(), "40", QStringLiteral("p%1-").arg(i)};
            if (i % 2 == 0)
                arguments << "edit";
            process->start(writer, arguments);
            QVERIFY(process->waitForStarted());
            // Each process must write something before it is sent "go".
            QVERIFY(process->waitForReadyRead(10000));
            processes.push_back(std::move(process));
        }
        // All are released together, so their writes overlap with one another and with the edits
        // below.
        for (auto &process : processes)
            process->write("go\n");
        Dynaset rs(file.open(), kTasacion);
        // Each update here rewrites the same current row, so only its last value stays.
        for (int i = 0; i < 40; ++i) {
            rs.setValue(column(rs, "Servicio"), "servicio " + std::to_string(i));
            rs.update();
        }
        for (auto &process : processes) {
            QVERIFY(process->waitForFinished(120000));
            QVERIFY2(process->exitCode() == 0, process->readAllStandardError().constData());
        }
        // The two processes that add rows, p1- and p3-, each stored all 40 clients: 80.
        QCOMPARE(file.scalar("SELECT count(*) FROM clientes WHERE Nombre LIKE 'p1-%' OR Nombre LIKE 'p3-%'"),
                 whole(80));
        // The last of this process's 40 edits, servicio 39, is the one left in the row.
        QCOMPARE(file.scalar("SELECT Servicio FROM propiedades WHERE Servicio LIKE 'servicio %'"),
                 text("servicio 39"));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestEngineDynaset)
#include "test_engine_dynaset.moc"
