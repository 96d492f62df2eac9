// Queues whose length the database keeps (recuentos): the kept lengths stay exact through every kind of
// write, and a dynaset that reads such a queue by position lists the same rows as a plain query.
#include <QtTest>

#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "data/bulk_data.h"
#include "data/queues.h"
#include "engine/database.h"
#include "engine/records/dynaset.h"
#include "engine/sqlite/sqlite_util.h"
#include "support/portable_sql.h"
#include "support/queue_sources.h"
#include "support/temp_database.h"

using engine::Dynaset;
using engine::RecordSource;
using engine::Value;

namespace {

// Kept length and counted rows of each queue, as "view kept/counted" lines.
std::vector<std::string> lengths(const TempDatabase &file) {
    std::vector<std::string> lines;
    for (const data::Queue &queue : data::kQueues) {
        const char *view = queue.view;
        const Value kept =
            file.scalar(std::string("SELECT filas FROM recuentos WHERE vista = '") + view + "'");
        const auto *number = std::get_if<std::int64_t>(&kept);
        lines.push_back(std::string(view) + " " + (number ? std::to_string(*number) : "none") + "/" +
                        std::to_string(file.count(view)));
    }
    return lines;
}

bool exact(const std::vector<std::string> &lines) {
    for (const std::string &line : lines) {
        const size_t space = line.rfind(' '), slash = line.rfind('/');
        if (line.substr(space + 1, slash - space - 1) != line.substr(slash + 1))
            return false;
    }
    return true;
}

// Every row of a query, all columns.
std::vector<std::vector<Value>> rowsOf(const TempDatabase &file, const std::string &sql) {
    auto db = file.open();
    engine::Statement statement(*db, portable(sql));
    std::vector<std::vector<Value>> rows;
    while (statement.step()) {
        std::vector<Value> row;
        for (int c = 0; c < statement.columnCount(); ++c)
            row.push_back(statement.column(c));
        rows.push_back(std::move(row));
    }
    return rows;
}

// A few thousand rows in every queue, and clients with more than one modified contract.
void fillQueues(const TempDatabase &file) {
    data::fillBulk(*file.open(), 1500);
    file.exec(
        "UPDATE clientes SET ClienteAceptado = true WHERE NumeroCliente % 3 = 0 OR NumeroCliente % 5 = 0;"
        "INSERT INTO contratos (NumeroCliente, TipoContrato, ContratoModificado) "
        "SELECT NumeroCliente, 'segundo', true FROM contratos WHERE ContratoModificado AND "
        "NumeroCliente % 8 = 0");
}

} // namespace

class TestEngineQueues : public QObject {
    Q_OBJECT

private slots:
    // Each write touches the queues' WHERE in another way; afterwards every kept length equals count(*).
    void lengthsStayExact_data() {
        QTest::addColumn<QString>("writes");
        QTest::newRow("new pending client") << "INSERT INTO clientes (Nombre) VALUES ('nuevo')";
        // A server's yes/no column takes only yes and no; the file stores any non-zero number as yes.
        const QString someYes = TempDatabase::onServer() ? "true" : "7";
        QTest::newRow("new client already accepted, yes stored as 1")
            << "INSERT INTO clientes (Nombre, ClienteAceptado) VALUES ('nuevo', " + someYes + ")";
        QTest::newRow("accept one")
            << "UPDATE clientes SET ClienteAceptado = true "
               "WHERE NumeroCliente = (SELECT min(NumeroCliente) FROM ClientesPendientes)";
        QTest::newRow("accept all, then take some back")
            << "UPDATE clientes SET ClienteAceptado = true; UPDATE clientes SET ClienteAceptado = false "
               "WHERE "
               "NumeroCliente % 2 = 0";
        QTest::newRow("accepted again moves nothing")
            << "UPDATE clientes SET ClienteAceptado = " + someYes +
                   " WHERE ClienteAceptado;"
                   "INSERT INTO clientes (Nombre, ClienteAceptado) VALUES ('otro', true)";
        QTest::newRow("first and second contract of waiting clients")
            << "UPDATE clientes SET ClienteAceptado = true;"
               "INSERT INTO contratos (NumeroCliente) SELECT NumeroCliente FROM ContratosPendientes LIMIT 2;"
               "INSERT INTO contratos (NumeroCliente, ContratoModificado) SELECT NumeroCliente, true FROM "
               "contratos LIMIT 1";
        QTest::newRow("contract moved to another client")
            << "UPDATE clientes SET ClienteAceptado = true;"
               "UPDATE contratos SET NumeroCliente = (SELECT max(NumeroCliente) FROM ContratosPendientes) "
               "WHERE NumeroContrato = (SELECT min(NumeroContrato) FROM contratos)";
        QTest::newRow("contracts deleted") << "UPDATE clientes SET ClienteAceptado = true;"
                                              "DELETE FROM contratos WHERE NumeroContrato % 2 = 1";
        QTest::newRow("all contracts deleted")
            << "UPDATE clientes SET ClienteAceptado = true; DELETE FROM contratos";
        QTest::newRow("modified flag set and cleared")
            << "UPDATE contratos SET ContratoModificado = " + someYes +
                   " WHERE NumeroContrato % 2 = 0;"
                   "UPDATE contratos SET ContratoModificado = false WHERE NumeroContrato % 3 = 0";
        QTest::newRow("clients without rows deleted")
            << "INSERT INTO clientes (Nombre) VALUES ('a'); INSERT INTO clientes (Nombre, ClienteAceptado) "
               "VALUES ('b', true);"
               "INSERT INTO clientes (Nombre, ClienteAceptado) VALUES ('c', true);"
               "DELETE FROM clientes WHERE Nombre IN ('a', 'b')";
        QTest::newRow("properties: request, emptied, no value")
            << "UPDATE propiedades SET Servicio = 'limpieza';"
               "UPDATE propiedades SET Servicio = '' WHERE NumeroPropiedad % 3 = 0;"
               "UPDATE propiedades SET Servicio = NULL WHERE NumeroPropiedad % 5 = 0";
        QTest::newRow("properties: appraised, appraisal removed")
            << "UPDATE propiedades SET Tasacion = 0 WHERE Tasacion IS NULL AND NumeroPropiedad % 2 = 0;"
               "UPDATE propiedades SET Tasacion = NULL WHERE NumeroPropiedad % 3 = 0";
        QTest::newRow("properties added and deleted")
            << "INSERT INTO propiedades (NumeroCliente, Servicio) SELECT NumeroCliente, 'pintura' FROM "
               "clientes;"
               "INSERT INTO propiedades (NumeroCliente, Tasacion) SELECT NumeroCliente, 90000 FROM clientes;"
               "DELETE FROM propiedades WHERE NumeroPropiedad % 2 = 0";
        QTest::newRow("bulk load") << "bulk";
    }
    void lengthsStayExact() {
        QFETCH(QString, writes);
        TempDatabase file(TempDatabase::Contents::Demo);
        const auto before = lengths(file);
        QVERIFY2(exact(before), before.front().c_str());
        if (writes == "bulk")
            data::fillBulk(*file.open(), 300);
        else
            file.exec(writes.toStdString());
        const auto after = lengths(file);
        QVERIFY(after != before); // the writes did move some queue
        for (const std::string &line : after)
            QVERIFY2(exact({line}), line.c_str());
    }

    // Read by position in any order, from either end, a queue lists the rows of the plain query, ties of
    // the joined queue broken by the contract also when its source sorts by the client alone; a source
    // with no kept length (a table) lists them too.
    void positionsMatchTheQuery_data() {
        using namespace testsupport::sources;
        QTest::addColumn<RecordSource>("source");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("visit"); // forwards, backwards, scattered
        const QString joined =
            "SELECT * FROM ConsultaContratosModificados ORDER BY \"Clientes.NumeroCliente\", NumeroContrato";
        const std::vector<std::tuple<const char *, RecordSource, QString>> sources = {
            {"clients", kClientesPendientes, "SELECT * FROM ClientesPendientes ORDER BY 1"},
            {"contracts", kContratosPendientes, "SELECT * FROM ContratosPendientes ORDER BY 1"},
            {"service", kServicio, "SELECT * FROM PropiedadesPendientesServicio ORDER BY NumeroPropiedad"},
            {"appraisal", kTasacion, "SELECT * FROM PropiedadesPendientesTasacion ORDER BY NumeroPropiedad"},
            {"modified", kModificados, joined},
            {"modified, by client",
             RecordSource::queue("ConsultaContratosModificados", {"Clientes.NumeroCliente"},
                                 {"NumeroContrato"}),
             joined},
            {"table", RecordSource("clientes", {"NumeroCliente"}, {"NumeroCliente"}),
             "SELECT * FROM clientes ORDER BY NumeroCliente"},
        };
        for (const auto &[name, source, query] : sources)
            for (const char *visit : {"forwards", "backwards", "scattered"})
                QTest::addRow("%s / %s", name, visit) << source << query << visit;
    }
    void positionsMatchTheQuery() {
        QFETCH(RecordSource, source);
        QFETCH(QString, query);
        QFETCH(QString, visit);
        TempDatabase file;
        fillQueues(file);
        const auto expected = rowsOf(file, query.toStdString());
        QVERIFY(expected.size() > 250);
        const auto n = static_cast<std::int64_t>(expected.size());
        Dynaset rs(file.open(), source);
        QCOMPARE(rs.recordCount(), n);
        QCOMPARE(rs.columnCount(), static_cast<int>(expected.front().size()));
        std::vector<std::int64_t> order;
        for (std::int64_t i = 0; i < n; ++i)
            order.push_back(visit == "backwards" ? n - 1 - i : visit == "scattered" ? (i * 7919) % n : i);
        if (visit == "scattered")
            order.insert(order.begin(), {n - 1, n / 2, 0, n - 150, 150});
        for (std::int64_t row : order)
            for (int c = 0; c < rs.columnCount(); ++c)
                QCOMPARE(rs.value(row, c), expected[static_cast<size_t>(row)][static_cast<size_t>(c)]);
        rs.moveLast();
        QCOMPARE(rs.current(0), expected.back().front());
    }

    // The structure decides how the length is known: a queue whose length the database keeps reads it
    // from recuentos, without counting (so a long queue opens at once); any other source counts its rows.
    // A kept length one short of the truth tells which was read.
    void keptLengthIsRead_data() {
        QTest::addColumn<bool>("counted");
        QTest::newRow("kept length") << true;
        QTest::newRow("no kept length") << false;
    }
    void keptLengthIsRead() {
        QFETCH(bool, counted);
        TempDatabase file(TempDatabase::Contents::Demo);
        const std::int64_t rows = file.count("ClientesPendientes");
        file.exec("UPDATE recuentos SET filas = filas - 1 WHERE vista = 'ClientesPendientes'");
        const RecordSource &queue = testsupport::sources::kClientesPendientes;
        const RecordSource source(queue.from(), queue.order(), queue.key(), counted ? queue.countedAs() : "");
        Dynaset rs(file.open(), source);
        QCOMPARE(rs.recordCount(), counted ? rows - 1 : rows);
    }

    // A kept length that cannot be right (written by hand, or by a desk when it still could) is not
    // trusted: the queue is counted instead, and a screen never builds rows that are not there.
    void impossibleKeptLengthIsCounted_data() {
        QTest::addColumn<qint64>("kept");
        QTest::newRow("negative") << qint64{-3};
        QTest::newRow("beyond every key of its tables") << qint64{1000000};
        QTest::newRow("more than memory can hold") << qint64{std::int64_t{1} << 62};
    }
    void impossibleKeptLengthIsCounted() {
        QFETCH(qint64, kept);
        TempDatabase file(TempDatabase::Contents::Demo);
        for (const RecordSource *queue :
             {&testsupport::sources::kClientesPendientes, &testsupport::sources::kModificados}) {
            file.exec("UPDATE recuentos SET filas = " + std::to_string(kept) + " WHERE vista = '" +
                      queue->countedAs() + "'");
            const std::int64_t rows = file.count(queue->countedAs());
            QVERIFY(rows > 0);
            Dynaset rs(file.open(), *queue);
            QCOMPARE(rs.recordCount(), rows);
            rs.moveLast();
            QCOMPARE(rs.absolutePosition(), rows - 1);
            QVERIFY(rs.current(0) != Value());
        }
    }

    // Between refreshes the rows keep their places through this program's own writes: an accepted client
    // stays where it was, a deleted row's followers move up, a new one joins the end. A refresh then
    // lists the queue as it is.
    void ownWritesKeepPlaces() {
        TempDatabase file;
        fillQueues(file);
        const std::string query = "SELECT NumeroCliente FROM ClientesPendientes ORDER BY 1";
        auto keys = rowsOf(file, query);
        const auto n = static_cast<std::int64_t>(keys.size());
        Dynaset rs(file.open(), testsupport::sources::kClientesPendientes);
        const int accepted = rs.columnIndex("ClienteAceptado");
        rs.move(3);
        rs.setValue(accepted, "1");
        rs.update();
        QCOMPARE(rs.recordCount(), n);
        QCOMPARE(rs.current(0), keys[3][0]);
        QCOMPARE(rs.current(accepted), Value(std::int64_t{1}));
        for (std::int64_t row = 0; row < n; ++row) // later pages follow on from the first
            QCOMPARE(rs.value(row, 0), keys[static_cast<size_t>(row)][0]);

        const std::string gone = std::to_string(std::get<std::int64_t>(keys[static_cast<size_t>(n / 2)][0]));
        file.exec("DELETE FROM propiedades WHERE NumeroCliente = " + gone +
                  "; DELETE FROM contratos WHERE NumeroCliente = " + gone);
        rs.remove(n / 2);
        keys.erase(keys.begin() + n / 2);
        QCOMPARE(rs.recordCount(), n - 1);
        for (std::int64_t row : {n / 2 - 1, n / 2, n / 2 + 1, n - 2, std::int64_t{0}})
            QCOMPARE(rs.value(row, 0), keys[static_cast<size_t>(row)][0]);

        rs.addNew();
        rs.setValue(rs.columnIndex("Nombre"), "Nueva");
        rs.update();
        QCOMPARE(rs.recordCount(), n);
        QCOMPARE(rs.absolutePosition(), n - 1);
        QCOMPARE(rs.current(0), file.scalar("SELECT max(NumeroCliente) FROM clientes"));
        QCOMPARE(rs.value(n - 2, 0), keys.back()[0]);

        rs.requery();
        const auto now = rowsOf(file, query);
        QCOMPARE(rs.recordCount(), static_cast<std::int64_t>(now.size()));
        QCOMPARE(rs.recordCount(), n - 1); // the accepted client has left
        rs.moveLast();
        QCOMPARE(rs.current(0), now.back()[0]);
        QCOMPARE(rs.value(3, 0), now[3][0]);
    }
};

QTEST_GUILESS_MAIN(TestEngineQueues)
#include "test_engine_queues.moc"
