// A queue lists exactly the entries it held at its opening, each once and at a fixed position, while
// another program writes to the same file: walking it any way, with its keys still being read in the
// background or already all in.
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "data/bulk_data.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/records/dynaset.h"
#include "engine/sqlite/sqlite_util.h"
#include "support/portable_sql.h"
#include "support/queue_sources.h"
#include "support/readers_held.h"
#include "support/temp_database.h"

using engine::Dynaset;
using engine::Value;

namespace {

const engine::RecordSource &kClientes = testsupport::sources::kClientesPendientes;
const engine::RecordSource &kModificados = testsupport::sources::kModificados;

enum class Write { InsertAtEnd, DeleteUnread, DeleteRead, AcceptMiddle };
enum class Walk { LastThenBack, Forward, MiddleBothWays };

// What a write does to each queue, with %1 for the key of the entry it touches.
struct Queue {
    engine::RecordSource source;
    const char *keyColumn; // distinct in every row
    const char *keysSql;   // the queue's keys in its order
    const char *insertSql;
    const char *deleteSql;
    const char *acceptSql;
};

const Queue kClientQueue{
    kClientes,
    "NumeroCliente",
    "SELECT NumeroCliente FROM ClientesPendientes ORDER BY 1",
    "INSERT INTO clientes (Nombre) VALUES ('nuevo')",
    "DELETE FROM contratos WHERE NumeroCliente = %1; DELETE FROM propiedades WHERE NumeroCliente = %1; "
    "DELETE FROM clientes WHERE NumeroCliente = %1",
    "UPDATE clientes SET ClienteAceptado = true WHERE NumeroCliente = %1"};
const Queue kJoinQueue{
    kModificados,
    "NumeroContrato",
    "SELECT NumeroContrato FROM ConsultaContratosModificados ORDER BY \"Clientes.NumeroCliente\", 1",
    "INSERT INTO contratos (NumeroCliente, TipoContrato, ContratoActivo, ContratoModificado) "
    "SELECT max(NumeroCliente), 'nuevo', true, true FROM clientes",
    "DELETE FROM contratos WHERE NumeroContrato = %1",
    "UPDATE contratos SET ContratoModificado = false WHERE NumeroContrato = %1"};

std::vector<Value> column0(const TempDatabase &file, const std::string &sql) {
    auto db = file.open();
    engine::Statement statement(*db, portable(sql));
    std::vector<Value> values;
    while (statement.step())
        values.push_back(statement.column(0));
    return values;
}

std::vector<std::int64_t> walkOrder(Walk walk, std::int64_t rows) {
    std::vector<std::int64_t> order;
    const std::int64_t middle = rows / 2;
    switch (walk) {
    case Walk::LastThenBack:
        for (std::int64_t p = rows - 1; p >= 0; --p)
            order.push_back(p);
        break;
    case Walk::Forward:
        for (std::int64_t p = 0; p < rows; ++p)
            order.push_back(p);
        break;
    case Walk::MiddleBothWays:
        for (std::int64_t p = middle; p < rows; ++p)
            order.push_back(p);
        for (std::int64_t p = middle - 1; p >= 0; --p)
            order.push_back(p);
        break;
    }
    return order;
}

} // namespace

class TestEngineKeyset : public QObject {
    Q_OBJECT

private slots:
    void walkShowsTheOpening_data() {
        QTest::addColumn<int>("queue"); // 0 clients pending, 1 the join
        QTest::addColumn<int>("write");
        QTest::addColumn<int>("walk");
        QTest::addColumn<bool>("held"); // keys still being read while the walk begins
        const char *const writes[] = {"insert at end", "delete unread page", "delete read page",
                                      "accept middle"};
        const char *const walks[] = {"last then back", "forward", "middle both ways"};
        for (int queue = 0; queue < 2; ++queue)
            for (int write = 0; write < 4; ++write)
                for (int walk = 0; walk < 3; ++walk)
                    for (const bool held : {true, false}) {
                        if (queue == 1 && !held)
                            continue;
                        QTest::addRow("%s, %s, %s, %s", queue == 0 ? "clients" : "join", writes[write],
                                      walks[walk], held ? "keys in flight" : "keys all in")
                            << queue << write << walk << held;
                    }
    }
    void walkShowsTheOpening() {
        QFETCH(int, queue);
        QFETCH(int, write);
        QFETCH(int, walk);
        QFETCH(bool, held);
        const Queue &q = queue == 0 ? kClientQueue : kJoinQueue;
        TempDatabase file;
        data::fillBulk(*file.open(), queue == 0 ? 400 : 1600); // 400 entries: 16 pages of keys
        const std::vector<Value> opening = column0(file, q.keysSql);
        const auto n = static_cast<std::int64_t>(opening.size());
        QCOMPARE(n, std::int64_t{400});

        ReadersHeld hold(held);
        Dynaset rs(file.open(), q.source);
        if (!held)
            rs.loadAllKeys();
        const int keyColumn = rs.columnIndex(q.keyColumn);
        QVERIFY(keyColumn >= 0);
        QCOMPARE(rs.current(keyColumn), opening[0]); // the first page as shown at the opening

        // Another program writes.
        std::int64_t gone = -1;
        const auto keyAt = [&](std::int64_t position) {
            return QString::number(std::get<std::int64_t>(opening[static_cast<size_t>(position)]));
        };
        switch (static_cast<Write>(write)) {
        case Write::InsertAtEnd:
            file.exec(q.insertSql);
            break;
        case Write::DeleteUnread:
            gone = 300;
            break;
        case Write::DeleteRead:
            gone = 3;
            break;
        case Write::AcceptMiddle:
            file.exec(QString(q.acceptSql).arg(keyAt(n / 2)).toStdString());
            break;
        }
        if (gone >= 0)
            file.exec(QString(q.deleteSql).arg(keyAt(gone)).toStdString());
        QVERIFY(file.count(queue == 0 ? "ClientesPendientes" : "ConsultaContratosModificados") != n);

        // Walk as the data bar does; a third of the way the background reader may go on.
        QCOMPARE(rs.recordCount(), n);
        std::vector<Value> shown(static_cast<size_t>(n));
        const std::vector<std::int64_t> order = walkOrder(static_cast<Walk>(walk), n);
        for (size_t i = 0; i < order.size(); ++i) {
            if (i == order.size() / 3)
                hold.release();
            rs.move(order[i]);
            QCOMPARE(rs.absolutePosition(), order[i]);
            shown[static_cast<size_t>(order[i])] = rs.current(keyColumn);
        }
        // Each position shows its entry of the opening; the one deleted since shows no values.
        for (std::int64_t p = 0; p < n; ++p)
            QCOMPARE(shown[static_cast<size_t>(p)], p == gone ? Value() : opening[static_cast<size_t>(p)]);
        // The next reading lists the queue as it is now.
        rs.requery();
        rs.loadAllKeys();
        const std::vector<Value> now = column0(file, q.keysSql);
        QCOMPARE(rs.recordCount(), static_cast<std::int64_t>(now.size()));
        rs.moveLast();
        QCOMPARE(rs.current(keyColumn), now.back());
    }

    // A queue longer than the batches a server hands its keys over in (a thousand): every position,
    // across each batch's end, holds its entry of the opening, in order, none lost or repeated.
    void longQueueKeysInOrder() {
        TempDatabase file;
        data::fillBulk(*file.open(), 2100);
        const std::vector<Value> opening = column0(file, kClientQueue.keysSql);
        Dynaset rs(file.open(), kClientes);
        rs.loadAllKeys();
        QCOMPARE(rs.recordCount(), static_cast<std::int64_t>(opening.size()));
        const int key = rs.columnIndex("NumeroCliente");
        for (const std::int64_t p : {0, 999, 1000, 1001, 1999, 2000, 2001, 2099}) {
            rs.move(p);
            QCOMPARE(rs.current(key), opening[static_cast<size_t>(p)]);
        }
    }

    // A requery whose keys are read only when asked (a screen refreshed after an action draws first)
    // lists the queue as it stood at the requery, not when the reading begins: another program writes
    // in between, before and after the last entry is shown.
    void keysReadWhenAskedShowTheRequery_data() {
        QTest::addColumn<int>("write");
        QTest::newRow("insert at end") << static_cast<int>(Write::InsertAtEnd);
        QTest::newRow("accept middle") << static_cast<int>(Write::AcceptMiddle);
    }
    void keysReadWhenAskedShowTheRequery() {
        QFETCH(int, write);
        TempDatabase file;
        data::fillBulk(*file.open(), 400);
        Dynaset rs(file.open(), kClientes);
        const int key = rs.columnIndex("NumeroCliente");
        rs.requery(Dynaset::KeyReading::WhenAsked);
        const std::vector<Value> requeried = column0(file, kClientQueue.keysSql);
        const auto n = static_cast<std::int64_t>(requeried.size());
        file.exec(write == static_cast<int>(Write::InsertAtEnd)
                      ? kClientQueue.insertSql
                      : QString(kClientQueue.acceptSql)
                            .arg(std::get<std::int64_t>(requeried[static_cast<size_t>(n / 2)]))
                            .toStdString());
        QVERIFY(file.count("ClientesPendientes") != n);
        rs.moveLast();
        QCOMPARE(rs.current(key), requeried.back());
        rs.readKeys();
        rs.loadAllKeys();
        QCOMPARE(rs.recordCount(), n);
        for (std::int64_t p = 0; p < n; ++p) {
            rs.move(p);
            QCOMPARE(rs.current(key), requeried[static_cast<size_t>(p)]);
        }
    }

    // An entry deleted by another program: its edit is refused with a clear message and writes nothing;
    // the record set goes on.
    void deletedEntryRefusesEdits() {
        TempDatabase file;
        data::fillBulk(*file.open(), 60);
        Dynaset rs(file.open(), kClientes);
        const int name = rs.columnIndex("Nombre");
        rs.move(40);
        const Value key = rs.current(rs.columnIndex("NumeroCliente"));
        const std::string k = std::to_string(std::get<std::int64_t>(key));
        file.exec("DELETE FROM propiedades WHERE NumeroCliente = " + k +
                  "; DELETE FROM contratos WHERE NumeroCliente = " + k +
                  "; DELETE FROM clientes WHERE NumeroCliente = " + k);
        const auto totalBefore = file.scalar("SELECT sum(length(Nombre)) FROM clientes");
        rs.move(41);
        rs.move(40);
        QCOMPARE(rs.current(name), Value());
        rs.setValue(name, "Otro");
        try {
            rs.update();
            QFAIL("an edit of a deleted entry was accepted");
        } catch (const engine::EngineError &e) {
            QCOMPARE(e.number(), engine::err::kRecordDeleted);
            QVERIFY(QString::fromStdString(e.text()).contains(
                QStringLiteral("Otro usuario ha eliminado este registro")));
        }
        QCOMPARE(file.scalar("SELECT sum(length(Nombre)) FROM clientes"), totalBefore);
        QVERIFY(rs.hasPendingEdits());
        rs.cancelUpdate();
        rs.move(41);
        QVERIFY(rs.current(name) != Value());
        QCOMPARE(rs.recordCount(), std::int64_t{60});
    }

    // Values are read fresh: an entry another program changed shows its new values when it becomes
    // current, though its page was read before.
    void changedEntryShowsNewValues() {
        TempDatabase file;
        data::fillBulk(*file.open(), 60);
        Dynaset rs(file.open(), kClientes);
        const int name = rs.columnIndex("Nombre");
        QVERIFY(rs.value(5, name) != text("Cambiado"));
        file.exec("UPDATE clientes SET Nombre = 'Cambiado' WHERE NumeroCliente = " +
                  std::to_string(std::get<std::int64_t>(rs.value(5, rs.columnIndex("NumeroCliente")))));
        rs.move(5);
        QCOMPARE(rs.current(name), text("Cambiado"));
    }
};

QTEST_GUILESS_MAIN(TestEngineKeyset)
#include "test_engine_keyset.moc"
