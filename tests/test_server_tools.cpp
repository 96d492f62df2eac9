// brezo-db against a database server: create, demo, bulk, check and migrate, run as the program staff
// use, each result compared with the same work on a file.
#include <QtTest>

#include <QRegularExpression>

#include <functional>
#include <string>
#include <vector>

#include "data/check_database.h"
#include "data/create_database.h"
#include "data/demo_data.h"
#include "data/schema_names.h"
#include "data/server_database.h"
#include "engine/database.h"
#include "engine/postgres/postgres_backend.h"
#include "engine/schema_version.h"
#include "engine/sqlite/sqlite_util.h"
#include "support/program_run.h"
#include "support/table_dump.h"
#include "support/temp_database.h"

namespace {

constexpr auto tool = testsupport::runDbTool;

QString q(const std::string &text) {
    return QString::fromStdString(text);
}

// SQL as written, on a connection of its own that needs no schema.
void onServer(const std::string &connection, const std::string &sql) {
    engine::PostgresConnection::connect(connection)->execute(sql);
}

// A database of its own on the test server holding nothing at all, dropped with the object.
struct EmptyServerDatabase {
    EmptyServerDatabase() {
        onServer(connection,
                 "SET client_min_messages = warning; DROP SCHEMA public CASCADE; CREATE SCHEMA public");
    }
    TempDatabase db;
    const std::string connection = db.pathStd();
};

// Puts `contents` into an empty database: "demo" (the agency's schema and demo set), SQL, or nothing.
void fill(const std::string &connection, const QString &contents) {
    if (contents == "demo")
        data::fillDemo(*data::openOrCreateServerDatabase(connection));
    else if (!contents.isEmpty())
        onServer(connection, contents.toStdString());
}

// A file in a folder of its own.
struct TempFile {
    QTemporaryDir dir;
    const std::string path = dir.filePath("bd1.mdb").toStdString();
};

// Every row of a data table in key order, as typed text, through the engine (either backend).
QStringList rows(const std::string &location, const std::string &table, const std::string &key) {
    const auto db = engine::Database::open(location);
    engine::Statement all(*db, "SELECT * FROM " + engine::quoteIdentifier(table) + " ORDER BY " +
                                   engine::quoteIdentifier(key));
    QStringList out;
    while (all.step()) {
        QStringList row;
        for (int i = 0; i < all.columnCount(); ++i)
            row << testsupport::typedText(all.column(i));
        out << row.join('|');
    }
    return out;
}

// Every row of every data table and the queue lengths kept.
QStringList allRows(const std::string &location) {
    QStringList out;
    for (const data::DataTable &table : data::kDataTables)
        out << q(table.name) << rows(location, table.name, table.counter);
    out << rows(location, "recuentos", "vista");
    return out;
}

// The lines of a check that give rows of tables and queues ("clientes: 12 filas").
QStringList rowLines(const QString &checkOutput) {
    return checkOutput.split('\n').filter(QRegularExpression(": \\d+ filas$"));
}

// What a refused command must leave as it was: the database's own tables and, when it is the
// agency's, what its check says (rows, queues, counters).
QString fingerprint(const std::string &connection) {
    const auto server = engine::PostgresConnection::connect(connection);
    engine::Statement names(*server, "SELECT string_agg(relname::text, ',' ORDER BY relname) FROM pg_class "
                                     "WHERE relnamespace = 'public'::regnamespace");
    names.step();
    QString print = testsupport::typedText(names.column(0));
    if (print.contains(",clientes,"))
        for (const std::string &line : data::checkServerDatabase(connection).lines)
            print += "\n" + q(line);
    return print;
}

// Texts that COPY's text format must escape, a real number, and counters ahead of their table's highest
// key (rows deleted at the end), on a database holding the demo set.
void addRowsThatMustCross(const std::string &location) {
    const auto db = engine::Database::open(location);
    db->run(
        "INSERT INTO \"clientes\" (\"Nombre\", \"Calle\", \"Provincia\", \"Edad\") VALUES (?1, ?2, ?3, ?4)",
        {std::string("tab\there"), std::string("barra\\n no"), std::string("l1\nl2\r"), 41.25});
    db->run("INSERT INTO \"clientes\" (\"Nombre\") VALUES ('se va')");
    db->run("DELETE FROM \"clientes\" WHERE \"Nombre\" = 'se va'");
    for (const data::DataTable &table : {data::kDataTables[2], data::kDataTables[1]}) {
        const std::string name = engine::quoteIdentifier(table.name),
                          key = engine::quoteIdentifier(table.counter);
        db->run("DELETE FROM " + name + " WHERE " + key + " = (SELECT max(" + key + ") FROM " + name + ")");
    }
}

std::int64_t fileNextCounter(const std::string &file, const data::DataTable &table) {
    const engine::SqliteFile db = engine::openConnection(file);
    return engine::queryNumber(
               db.get(), "SELECT seq FROM sqlite_sequence WHERE name = '" + std::string(table.name) + "'",
               file) +
           1;
}

std::int64_t serverNextCounter(const std::string &connection, const data::DataTable &table) {
    return data::nextCounterValue(*engine::PostgresConnection::connect(connection), table.name,
                                  table.counter);
}

std::int64_t nextCounter(const std::string &location, const data::DataTable &table) {
    return engine::backendOf(location) == engine::Backend::sqliteFile ? fileNextCounter(location, table)
                                                                      : serverNextCounter(location, table);
}

// `to` holds what `from` holds: every row, each counter's next number (ahead of the highest key, so that
// a deleted row's number is not given again) and the queue lengths; and it passes check.
void copiedAsItWas(const std::string &from, const std::string &to) {
    QCOMPARE(allRows(to), allRows(from));
    for (const data::DataTable &table : data::kDataTables) {
        const std::int64_t next = nextCounter(from, table);
        QVERIFY2(rows(from, table.name, table.counter).size() + 1 < next, table.name);
        QCOMPARE(nextCounter(to, table), next);
    }
    const auto check = tool({"check", q(to)});
    QVERIFY2(check.exitCode == 0, qPrintable(check.out));
    const auto db = engine::Database::open(to);
    engine::Statement added(*db, "INSERT INTO \"clientes\" (\"Nombre\") VALUES ('nueva') RETURNING "
                                 "\"NumeroCliente\"");
    QVERIFY(added.step());
    QCOMPARE(added.columnKey(0, 0), nextCounter(from, data::kDataTables[0]));
}

} // namespace

class TestServerTools : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!TempDatabase::onServer())
            QSKIP("needs the test server (run as test_server_tools_server)");
    }

    void createWritesTheSchemaOnlyIntoAnEmptyDatabase_data() {
        QTest::addColumn<QString>("contents");
        QTest::newRow("vacía") << "";
        QTest::newRow("con datos de la agencia") << "demo";
        QTest::newRow("con una tabla ajena") << "CREATE TABLE otra (x integer)";
    }
    void createWritesTheSchemaOnlyIntoAnEmptyDatabase() {
        QFETCH(QString, contents);
        EmptyServerDatabase target;
        fill(target.connection, contents);
        const QString before = fingerprint(target.connection);

        const auto created = tool({"create", q(target.connection)});
        if (contents.isEmpty()) {
            QCOMPARE(created.exitCode, 0);
            const auto check = tool({"check", q(target.connection)});
            QVERIFY2(check.exitCode == 0, qPrintable(check.out));
            return;
        }
        QCOMPARE(created.exitCode, 1);
        QVERIFY2(created.err.contains("error 3204") && created.err.contains("ya tiene tablas"),
                 qPrintable(created.err));
        QCOMPARE(fingerprint(target.connection), before);
    }

    // demo and bulk start the schema themselves in an empty database, and leave the same rows as on a
    // file: the server's bulk loads by COPY, the file's row by row.
    void demoAndBulkMatchTheFile() {
        EmptyServerDatabase server;
        TempFile file;
        for (const QStringList &command :
             {QStringList{"demo"}, {"bulk", "--clients", "200"}, {"bulk", "--clients", "101"}}) {
            for (const std::string &location : {server.connection, file.path}) {
                QStringList arguments = command;
                arguments.insert(1, q(location));
                const auto run = tool(arguments);
                QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            }
        }
        const auto serverCheck = tool({"check", q(server.connection)});
        QVERIFY2(serverCheck.exitCode == 0, qPrintable(serverCheck.out));
        QVERIFY(serverCheck.out.contains("Recuentos de las colas: correctos"));
        const auto fileCheck = tool({"check", q(file.path)});
        QCOMPARE(rowLines(serverCheck.out), rowLines(fileCheck.out));
        QCOMPARE(allRows(server.connection), allRows(file.path));
        for (const data::DataTable &table : data::kDataTables)
            QCOMPARE(serverNextCounter(server.connection, table), fileNextCounter(file.path, table));
    }

    // The file's counters are ahead of its highest keys (rows deleted at the end); texts hold what
    // COPY's text format must escape; a real number and dates cross as they are.
    void migrateMovesEveryRowAndCounter() {
        TempFile file;
        data::createDatabase(file.path);
        data::fillDemo(*engine::Database::open(file.path));
        addRowsThatMustCross(file.path);
        EmptyServerDatabase server;

        const auto migrated = tool({"migrate", q(file.path), q(server.connection)});
        QVERIFY2(migrated.exitCode == 0, qPrintable(migrated.out + migrated.err));
        QVERIFY(migrated.out.contains("Recuentos de las colas: iguales a los del archivo"));
        QVERIFY(migrated.out.contains("Comprobación del servidor: correcta"));

        copiedAsItWas(file.path, server.connection);
    }

    // A server's data into a new file and back into another server: rows (texts COPY must escape, a real
    // number, dates), each counter's next number past rows deleted at the end, and the queue lengths
    // come back as they were, in the file and in the second server.
    void exportThenMigrateRoundTrips() {
        EmptyServerDatabase source;
        fill(source.connection, "demo");
        addRowsThatMustCross(source.connection);
        TempFile file;
        const auto exported = tool({"export", q(source.connection), q(file.path)});
        QVERIFY2(exported.exitCode == 0, qPrintable(exported.out + exported.err));
        QVERIFY(exported.out.contains("Recuentos de las colas: iguales a los del servidor"));
        QVERIFY(exported.out.contains("Comprobación del archivo: correcta"));
        EmptyServerDatabase back;
        const auto migrated = tool({"migrate", q(file.path), q(back.connection)});
        QVERIFY2(migrated.exitCode == 0, qPrintable(migrated.out + migrated.err));
        copiedAsItWas(source.connection, back.connection);
        copiedAsItWas(source.connection, file.path);
    }

    // export writes only a new file: one already there is left as it was, and a database that is not
    // the agency's leaves no file.
    void exportRefuses_data() {
        QTest::addColumn<QString>("contents");
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<QString>("message");
        QTest::newRow("archivo ya existente") << "demo" << true << "ya existe; no se sobrescribe";
        QTest::newRow("base de datos ajena")
            << "CREATE TABLE otra (x integer)" << false << "no es una base de datos de la agencia";
    }
    void exportRefuses() {
        QFETCH(QString, contents);
        QFETCH(bool, fileThere);
        QFETCH(QString, message);
        EmptyServerDatabase source;
        fill(source.connection, contents);
        TempFile file;
        const QByteArray kept = "no tocar";
        if (fileThere) {
            QFile existing(q(file.path));
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write(kept);
        }
        const auto exported = tool({"export", q(source.connection), q(file.path)});
        QCOMPARE(exported.exitCode, 1);
        QVERIFY2(exported.err.contains(message), qPrintable(exported.err));
        if (fileThere) {
            QFile existing(q(file.path));
            QVERIFY(existing.open(QIODevice::ReadOnly));
            QCOMPARE(existing.readAll(), kept);
        } else {
            QVERIFY(!QFile::exists(q(file.path)));
        }
    }

    void migrateRefusesAndLeavesTheTargetAsItWas_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("fileSql");
        QTest::addColumn<QString>("message");
        QTest::newRow("destino con datos de la agencia") << "demo"
                                                         << ""
                                                         << "ya tiene tablas";
        QTest::newRow("destino con una tabla ajena") << "CREATE TABLE otra (x integer)"
                                                     << ""
                                                     << "ya tiene tablas";
        QTest::newRow("archivo con recuentos mal") << ""
                                                   << "UPDATE recuentos SET filas = filas + 1 WHERE vista = "
                                                      "'ClientesPendientes'"
                                                   << "no está en buen estado";
    }
    void migrateRefusesAndLeavesTheTargetAsItWas() {
        QFETCH(QString, target);
        QFETCH(QString, fileSql);
        QFETCH(QString, message);
        TempFile file;
        data::createDatabase(file.path);
        data::fillDemo(*engine::Database::open(file.path));
        if (!fileSql.isEmpty())
            engine::Database::open(file.path)->run(fileSql.toStdString());
        EmptyServerDatabase server;
        fill(server.connection, target);
        const QString before = fingerprint(server.connection);

        const auto migrated = tool({"migrate", q(file.path), q(server.connection)});
        QCOMPARE(migrated.exitCode, 1);
        QVERIFY2(migrated.err.contains(message), qPrintable(migrated.err));
        QCOMPARE(fingerprint(server.connection), before);
    }

    void checkFindsWhatIsWrong_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("problem");
        const auto counted = [](const char *what) {
            TempDatabase demo(TempDatabase::Contents::Demo);
            return QString::number(demo.count(what));
        };
        const QString pending = counted("ClientesPendientes"), clients = counted("clientes");
        QTest::newRow("recuentos")
            << "UPDATE recuentos SET filas = filas + 2 WHERE vista = 'ClientesPendientes'"
            << "recuentos dice " + QString::number(pending.toLongLong() + 2) +
                   " filas de ClientesPendientes y tiene " + pending;
        QTest::newRow("versión") << "UPDATE esquema SET version = 1"
                                 << "versión del esquema 1, se espera " +
                                        QString::number(engine::kSchemaVersion);
        QTest::newRow("otra aplicación") << "UPDATE esquema SET aplicacion = 7"
                                         << "no es una base de datos de la agencia (esquema.aplicacion 7)";
        QTest::newRow("falta un trigger") << "DROP TRIGGER clientes_alta ON clientes"
                                          << "falta trigger clientes_alta";
        QTest::newRow("trigger apagado") << "ALTER TABLE contratos DISABLE TRIGGER contratos_baja"
                                         << "el trigger contratos_baja está desactivado";
        QTest::newRow("índice de más") << "CREATE INDEX extra ON clientes (\"Nombre\")"
                                       << "sobra index extra";
        QTest::newRow("falta una función") << "DROP FUNCTION recontar_colas() CASCADE"
                                           << "falta function recontar_colas";
        QTest::newRow("cliente que no existe")
            << "ALTER TABLE propiedades DROP CONSTRAINT propiedades_cliente; "
               "INSERT INTO propiedades (\"NumeroCliente\") VALUES (999999)"
            << "1 filas con un NumeroCliente que no existe en clientes";
        QTest::newRow("contador atrasado")
            << "SELECT setval(pg_get_serial_sequence('clientes', 'NumeroCliente'), 3)"
            << "el contador NumeroCliente dará 4 y clientes ya llega a " + clients;
    }
    void checkFindsWhatIsWrong() {
        QFETCH(QString, sql);
        QFETCH(QString, problem);
        TempDatabase demo(TempDatabase::Contents::Demo);
        QCOMPARE(tool({"check", demo.path()}).exitCode, 0);
        onServer(demo.pathStd(), sql.toStdString());
        const auto check = tool({"check", demo.path()});
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.out.contains("ERROR: " + problem), qPrintable(check.out));
        QVERIFY(check.out.contains("Resultado: con problemas"));
    }
};

QTEST_GUILESS_MAIN(TestServerTools)
#include "test_server_tools.moc"
