// A queue out to a spreadsheet (data::exportQueue, brezo-db export-queue), read back by other programs
// (openpyxl, Python's csv module) and compared with the queue row by row, types included; on the file
// and, as test_queue_export_server, on a server.
#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QtTest>
#include <cmath>

#include "data/bulk_data.h"
#include "data/queue_export.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/records/dynaset.h"
#include "engine/statement.h"
#include "engine/text/value_text.h"
#include "support/sheet_reading.h"
#include "support/temp_database.h"

namespace {

// Clients, a property and a contract whose texts a spreadsheet must keep: accents, ';', quotes, new
// lines, empty texts and no values. They stand in every queue.
void addAwkwardRows(const TempDatabase &db) {
    const auto conn = db.open();
    const std::vector<std::vector<engine::Value>> clients = {
        {std::string("comprador"), std::string("Peña; \"Pepe\""), std::string("dos\nlíneas"), engine::Value{},
         std::string(""), 41.5, engine::Value{}, std::string("Calle \"Mayor\"; 3"), std::string("Ávila")},
        {engine::Value{}, std::string("Ñandú"), std::string("retorno\r\nfinal"), std::string("O'Neill"),
         std::string("12345678Z"), std::int64_t{0}, std::string("912345678"), engine::Value{},
         engine::Value{}},
    };
    for (const auto &client : clients) {
        conn->run(
            "INSERT INTO \"clientes\" (\"TipoCliente\", \"Nombre\", \"PrimerApellido\", \"SegundoApellido\", "
            "\"NIF\", \"Edad\", \"Telefono\", \"Calle\", \"Localidad\") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
            "?8, ?9)",
            client);
        const engine::Value number = *conn->queryValue("SELECT max(\"NumeroCliente\") FROM \"clientes\"");
        conn->run(
            "INSERT INTO \"propiedades\" (\"NumeroCliente\", \"TipoPropiedad\", \"Servicio\", \"Calle\") "
            "VALUES (?1, ?2, ?3, ?4)",
            {number, std::string("ático\r\nbajo"), std::string("pintar; \"ya\""), std::string("")});
        conn->run("INSERT INTO \"contratos\" (\"NumeroCliente\", \"TipoContrato\", \"ContratoActivo\", "
                  "\"FechaAlta\", \"ContratoModificado\") VALUES (?1, ?2, ?3, ?4, ?5)",
                  {number, std::string("alquiler; \"x\"\nsegunda"), std::int64_t{1},
                   std::string("2024-02-29"), std::int64_t{1}});
    }
}

// The queue as its screen lists it: each row's values, and each column's name and kind as the screen's
// record set resolves them.
struct Listed {
    std::vector<std::string> names;
    std::vector<engine::ColumnKind> kinds;
    std::vector<std::vector<engine::Value>> rows;
};
Listed listed(const TempDatabase &db, const data::Queue &queue) {
    const auto conn = db.open();
    Listed out;
    engine::Dynaset records(conn, data::recordSource(queue));
    for (int i = 0; i < records.columnCount(); ++i) {
        out.names.push_back(records.column(i).name);
        out.kinds.push_back(records.column(i).kind);
    }
    records.loadAllKeys();
    for (std::int64_t r = 0; r < records.recordCount(); ++r) {
        std::vector<engine::Value> row;
        for (int i = 0; i < records.columnCount(); ++i)
            row.push_back(records.value(r, i));
        out.rows.push_back(std::move(row));
    }
    return out;
}

std::optional<double> numberOf(const engine::Value &v) {
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return double(*i);
    if (const auto *d = std::get_if<double>(&v))
        return *d;
    return std::nullopt;
}

// A csv field as a Spanish spreadsheet reads it, compared with the value of its column's kind.
QString csvMismatch(const QString &field, const engine::Value &value, engine::ColumnKind kind) {
    if (engine::isNull(value))
        return field.isEmpty() ? QString() : QStringLiteral("expected empty, got «%1»").arg(field);
    switch (kind) {
    case engine::ColumnKind::YesNo:
        if (field != (engine::isYes(value) ? QStringLiteral("Sí") : QStringLiteral("No")))
            return QStringLiteral("yes/no «%1»").arg(field);
        return {};
    case engine::ColumnKind::Date: {
        const QDate date = QDate::fromString(field, QStringLiteral("dd/MM/yyyy"));
        if (!date.isValid() ||
            date.toString(Qt::ISODate) != QString::fromStdString(std::get<std::string>(value)))
            return QStringLiteral("date «%1»").arg(field);
        return {};
    }
    case engine::ColumnKind::Number:
    case engine::ColumnKind::Counter:
        if (const auto expected = numberOf(value)) {
            if (field.contains(QLatin1Char('.')))
                return QStringLiteral("a decimal point in «%1»").arg(field);
            bool ok = false;
            const double read = QString(field).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            if (!ok || read != *expected)
                return QStringLiteral("number «%1», expected %2").arg(field).arg(*expected);
            return {};
        }
        break;
    case engine::ColumnKind::Text:
        break;
    }
    const auto *text = std::get_if<std::string>(&value);
    if (!text || field != QString::fromStdString(*text))
        return QStringLiteral("text «%1»").arg(field);
    return {};
}

// An xlsx cell (openpyxl's reading) compared with the value of its column's kind.
QString xlsxMismatch(const QJsonObject &cell, const engine::Value &value, engine::ColumnKind kind) {
    const QString type = cell.value("t").toString();
    if (engine::isNull(value))
        return type == QLatin1String("none") ? QString() : QStringLiteral("expected empty, got %1").arg(type);
    if (const auto *text = std::get_if<std::string>(&value)) {
        if (kind == engine::ColumnKind::Date)
            return type == QLatin1String("date") &&
                           cell.value("v").toString() == QString::fromStdString(*text)
                       ? QString()
                       : QStringLiteral("date %1 %2").arg(type, cell.value("v").toString());
        if (text->empty())
            return type == QLatin1String("none") ? QString() : QStringLiteral("empty text as %1").arg(type);
        return type == QLatin1String("str") && cell.value("v").toString() == QString::fromStdString(*text)
                   ? QString()
                   : QStringLiteral("text %1 «%2»").arg(type, cell.value("v").toString());
    }
    if (kind == engine::ColumnKind::YesNo)
        return type == QLatin1String("bool") && cell.value("v").toBool() == engine::isYes(value)
                   ? QString()
                   : QStringLiteral("yes/no %1").arg(type);
    // Numbers as numbers: a whole number reads back whole, a decimal one as itself.
    const double expected = *numberOf(value);
    const bool whole = std::holds_alternative<std::int64_t>(value) || std::floor(expected) == expected;
    if (type != (whole ? QLatin1String("int") : QLatin1String("float")) ||
        cell.value("v").toDouble() != expected)
        return QStringLiteral("number %1 %2, expected %3")
            .arg(type)
            .arg(cell.value("v").toDouble())
            .arg(expected);
    return {};
}

} // namespace

class TestQueueExport : public QObject {
    Q_OBJECT
private slots:
    void readsBackAsTheQueue_data();
    void readsBackAsTheQueue();
    void cancelledLeavesNoFile_data();
    void cancelledLeavesNoFile();
    void queueNames_data();
    void queueNames();
    void terminalCommand();
};

void TestQueueExport::readsBackAsTheQueue_data() {
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("ending");
    for (const data::Queue &queue : data::kQueues)
        for (const char *ending : {".csv", ".xlsx"})
            QTest::addRow("%s%s", queue.view, ending)
                << QString::fromLatin1(queue.view) << QString::fromLatin1(ending);
}

void TestQueueExport::readsBackAsTheQueue() {
    QFETCH(QString, view);
    QFETCH(QString, ending);
    TempDatabase db(TempDatabase::Contents::Demo);
    addAwkwardRows(db);
    const data::Queue &queue = data::queueNamed(view.toStdString());
    const Listed expected = listed(db, queue);
    QVERIFY(expected.rows.size() >= 2);

    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("cola") + ending);
    std::vector<data::Progress> heard;
    const data::ExportReport report = data::exportQueue(db.pathStd(), queue, path.toStdString(),
                                                        [&](const data::Progress &p) { heard.push_back(p); });
    QCOMPARE(report.rows, std::int64_t(expected.rows.size()));
    QCOMPARE(report.columns, expected.names);
    QVERIFY(!heard.empty());
    QCOMPARE(heard.back().done, report.rows);
    QCOMPARE(folderEntries(out.path()), QStringList{QStringLiteral("cola") + ending});

    const QJsonObject read = readSheet(path);
    const bool xlsx = ending == QLatin1String(".xlsx");
    const QJsonArray rows = xlsx ? read.value("sheets").toArray()[0].toObject().value("rows").toArray()
                                 : read.value("rows").toArray();
    QCOMPARE(rows.size(), int(expected.rows.size()) + 1);
    const QJsonArray header = rows[0].toArray();
    QCOMPARE(header.size(), int(expected.names.size()));
    for (int c = 0; c < header.size(); ++c)
        QCOMPARE(xlsx ? header[c].toObject().value("v").toString() : header[c].toString(),
                 QString::fromStdString(expected.names[size_t(c)]));
    for (size_t r = 0; r < expected.rows.size(); ++r) {
        const QJsonArray row = rows[int(r) + 1].toArray();
        QCOMPARE(row.size(), int(expected.names.size()));
        for (size_t c = 0; c < expected.names.size(); ++c) {
            const QString mismatch =
                xlsx ? xlsxMismatch(row[int(c)].toObject(), expected.rows[r][c], expected.kinds[c])
                     : csvMismatch(row[int(c)].toString(), expected.rows[r][c], expected.kinds[c]);
            QVERIFY2(mismatch.isEmpty(),
                     qPrintable(QStringLiteral("row %1, %2: %3")
                                    .arg(r + 1)
                                    .arg(QString::fromStdString(expected.names[c]), mismatch)));
        }
    }
}

void TestQueueExport::cancelledLeavesNoFile_data() {
    QTest::addColumn<QString>("ending");
    QTest::newRow("csv") << ".csv";
    QTest::newRow("xlsx") << ".xlsx";
}

void TestQueueExport::cancelledLeavesNoFile() {
    QFETCH(QString, ending);
    TempDatabase db;
    data::fillBulk(*db.open(), 10000);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("cola") + ending);
    struct Cancelled {};
    std::int64_t reached = 0;
    try {
        data::exportQueue(db.pathStd(), data::kQueues[0], path.toStdString(), [&](const data::Progress &p) {
            reached = p.done;
            if (p.done >= 5000)
                throw Cancelled{};
        });
        QFAIL("the export was not cancelled");
    } catch (const Cancelled &) {
    }
    QVERIFY(reached >= 5000 && reached < 10000);
    QCOMPARE(folderEntries(out.path()), QStringList());
}

void TestQueueExport::queueNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("view"); // empty: refused
    QTest::newRow("a view") << "ClientesPendientes"
                            << "ClientesPendientes";
    QTest::newRow("any case") << "propiedadespendientestasacion"
                              << "PropiedadesPendientesTasacion";
    QTest::newRow("a table is no queue") << "clientes"
                                         << "";
    QTest::newRow("SQL is no name") << "ClientesPendientes; DROP TABLE clientes"
                                    << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestQueueExport::queueNames() {
    QFETCH(QString, name);
    QFETCH(QString, view);
    if (view.isEmpty()) {
        try {
            data::queueNamed(name.toStdString());
            QFAIL("taken as a queue");
        } catch (const engine::EngineError &e) {
            QCOMPARE(e.number(), engine::err::kObjectNotFound);
            QVERIFY(
                QString::fromStdString(e.text()).contains(QStringLiteral("ConsultaContratosModificados")));
        }
        return;
    }
    QCOMPARE(QString::fromLatin1(data::queueNamed(name.toStdString()).view), view);
}

// brezo-db export-queue DB QUEUE FILE, on a file or a server: the same sheet, and a refusal that leaves none.
void TestQueueExport::terminalCommand() {
    TempDatabase db(TempDatabase::Contents::Demo);
    addAwkwardRows(db);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("pendientes.csv"));
    const auto run = [&](const QStringList &args) {
        QProcess tool;
        tool.start(qEnvironmentVariable("BREZO_DB_TOOL"), args);
        tool.waitForFinished(120000);
        return std::make_pair(tool.exitCode(),
                              QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError()));
    };
    const auto [code, output] =
        run({QStringLiteral("export-queue"), db.path(), QStringLiteral("ClientesPendientes"), path});
    QVERIFY2(code == 0, qPrintable(output));
    const Listed expected = listed(db, data::kQueues[0]);
    QVERIFY(output.contains(QStringLiteral("Guardadas %1 filas").arg(expected.rows.size())));
    const QJsonArray rows = readSheet(path).value("rows").toArray();
    QCOMPARE(rows.size(), int(expected.rows.size()) + 1);
    QCOMPARE(rows[1].toArray()[0].toString(), QString::number(std::get<std::int64_t>(expected.rows[0][0])));

    const auto [refused, why] = run({QStringLiteral("export-queue"), db.path(), QStringLiteral("clientes"),
                                     out.filePath(QStringLiteral("otra.csv"))});
    QCOMPARE(refused, 1);
    QVERIFY2(why.contains(QStringLiteral("No hay ninguna cola «clientes»")), qPrintable(why));
    const auto [wrongEnding, said] =
        run({QStringLiteral("export-queue"), db.path(), QStringLiteral("ClientesPendientes"),
             out.filePath(QStringLiteral("otra.ods"))});
    QCOMPARE(wrongEnding, 1);
    QVERIFY2(said.contains(QStringLiteral("no termina en .xlsx ni en .csv")), qPrintable(said));
    QCOMPARE(folderEntries(out.path()), QStringList{QStringLiteral("pendientes.csv")});
}

QTEST_GUILESS_MAIN(TestQueueExport)
#include "test_queue_export.moc"
