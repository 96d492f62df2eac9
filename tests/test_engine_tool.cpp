// brezo-db, run as a program the way staff and benchmarks use it, with the sqlite3 shell beside it.
#include <QtTest>

#include <QFile>
#include <QProcess>

#include <sqlite3.h>

#include "data/check_database.h"
#include "data/create_database.h"
#include "data/queues.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/sqlite/sqlite_util.h"
#include "support/program_run.h"

namespace {

using Run = testsupport::ProgramRun;
// run starts a named program such as the sqlite3 shell. tool starts brezo-db with the given
// arguments. Both return a ProgramRun with the exit code and the output streams.
constexpr auto run = testsupport::runProgram;
constexpr auto tool = testsupport::runDbTool;

// Opens the file through the engine and returns SELECT count(*) for a table or view. The name is
// pasted into the SQL as it stands, and the first column is read as an int64.
std::int64_t count(const QString &file, const char *object) {
    auto db = engine::Database::open(file.toStdString());
    engine::Statement statement(*db, std::string("SELECT count(*) FROM ") + object);
    statement.step();
    return std::get<std::int64_t>(statement.column(0));
}

} // namespace

class TestEngineTool : public QObject {
    Q_OBJECT

private slots:
    // create must write a file whose schema the plain sqlite3 shell lists: the three tables and
    // one view for each entry of data::kQueues.
    void createThenShellSeesSchema() {
        QTemporaryDir dir;
        const QString file = dir.filePath("bd1.mdb");
        const Run created = tool({"create", file});
        QCOMPARE(created.exitCode, 0);
        const Run schema = run("sqlite3", {file, ".schema"});
        QCOMPARE(schema.exitCode, 0);
        QStringList objects{"TABLE clientes", "TABLE propiedades", "TABLE contratos"};
        for (const data::Queue &queue : data::kQueues)
            objects << QString("VIEW ") + queue.view;
        for (const QString &object : objects)
            QVERIFY2(schema.out.contains("CREATE " + object), qPrintable(object));
        // The shell meets the same rules as the program.
        const Run tooLong = run("sqlite3", {file, "INSERT INTO clientes (Telefono) VALUES ('1234567890')"});
        QVERIFY(tooLong.exitCode != 0);
        QVERIFY2(tooLong.err.contains("constraint failed"), qPrintable(tooLong.err));
        QCOMPARE(count(file, "clientes"), 0);
    }

    // demo runs on a path that does not exist yet and still exits 0, so the file holds rows before
    // create is tried again. create must then fail, report "ya existe", and leave the row count
    // unchanged.
    void createRefusesToOverwrite() {
        QTemporaryDir dir;
        const QString file = dir.filePath("bd1.mdb");
        QVERIFY(tool({"demo", file}).exitCode == 0);
        const std::int64_t clients = count(file, "clientes");
        const Run again = tool({"create", file});
        QVERIFY(again.exitCode != 0);
        QVERIFY2(again.err.contains("ya existe"), qPrintable(again.err));
        QCOMPARE(count(file, "clientes"), clients);
        // Calling the library directly must throw EngineError with kAlreadyExists. If nothing is
        // thrown, the lambda returns 0 and the comparison fails.
        QCOMPARE(engine::err::kAlreadyExists, [&] {
            try {
                data::createDatabase(file.toStdString());
            } catch (const engine::EngineError &e) {
                return e.number();
            }
            return 0;
        }());
    }

    // After create and then demo, each queue view must hold at least one row, and check must
    // report "Resultado: correcta".
    void demoFillsEveryQueue() {
        QTemporaryDir dir;
        const QString file = dir.filePath("bd1.mdb");
        QCOMPARE(tool({"create", file}).exitCode, 0);
        QCOMPARE(tool({"demo", file}).exitCode, 0);
        for (const data::Queue &queue : data::kQueues)
            QVERIFY2(count(file, queue.view) > 0, queue.view);
        const Run check = tool({"check", file});
        QCOMPARE(check.exitCode, 0);
        QVERIFY2(check.out.contains("Resultado: correcta"), qPrintable(check.out));
    }

    // Worked counts for 3000 clients: every client pending and each one with one property, half as
    // many contracts (1500), and half of those (750) in the modified-contracts view. check must
    // still pass on the result.
    void bulkAddsLinkedRows() {
        QTemporaryDir dir;
        const QString file = dir.filePath("bench.mdb");
        const Run bulk = tool({"bulk", file, "--clients", "3000"});
        QCOMPARE(bulk.exitCode, 0);
        QCOMPARE(count(file, "clientes"), 3000);
        QCOMPARE(count(file, "ClientesPendientes"), 3000);
        QCOMPARE(count(file, "propiedades"), 3000);
        QCOMPARE(count(file, "contratos"), 1500);
        QCOMPARE(count(file, "ConsultaContratosModificados"), 750);
        QCOMPARE(tool({"check", file}).exitCode, 0);
        // A count that is not a number must make bulk fail.
        QVERIFY(tool({"bulk", file, "--clients", "muchos"}).exitCode != 0);
    }

    // check reports each kind of damage and fails.
    void checkFindsProblems_data() {
        // Two rows drop a trigger before inserting. Without propiedades_alta the row naming client
        // 77 stays in the file. Without clientes_recuento_alta the stored count stays at 0 while
        // the view holds 1 row, exactly as the expected report states.
        QTest::addColumn<QString>("damage"); // SQL run on a good file, or "bytes" for a file of junk
        QTest::addColumn<QString>("reported");
        QTest::newRow("missing view") << "DROP VIEW ContratosPendientes"
                                      << "falta view ContratosPendientes";
        QTest::newRow("changed view")
            << "DROP VIEW ClientesPendientes; CREATE VIEW ClientesPendientes AS SELECT * FROM clientes"
            << "view ClientesPendientes no es como";
        QTest::newRow("missing trigger") << "DROP TRIGGER propiedades_alta"
                                         << "falta trigger propiedades_alta";
        QTest::newRow("extra table") << "CREATE TABLE notas (x)"
                                     << "sobra table notas";
        QTest::newRow("other version") << "PRAGMA user_version = 9"
                                       << "versión del esquema 9";
        QTest::newRow("orphan link")
            << "DROP TRIGGER propiedades_alta; INSERT INTO propiedades (NumeroCliente) VALUES (77)"
            << "NumeroCliente que no existe";
        QTest::newRow("queue length out of step")
            << "DROP TRIGGER clientes_recuento_alta; INSERT INTO clientes (Nombre) VALUES ('sin contar')"
            << "recuentos dice 0 filas de ClientesPendientes y tiene 1";
        QTest::newRow("not ours") << "PRAGMA application_id = 5"
                                  << "no es una base de datos de la agencia";
        QTest::newRow("junk") << "bytes"
                              << "ERROR";
    }
    // Damages a fresh file in one of two ways: 8192 'j' bytes where a database should be, or SQL
    // run on a newly created file. check must then exit 1 and list the damage.
    void checkFindsProblems() {
        QFETCH(QString, damage);
        QFETCH(QString, reported);
        QTemporaryDir dir;
        const QString file = dir.filePath("bd1.mdb");
        if (damage == "bytes") {
            QFile junk(file);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write(QByteArray(8192, 'j'));
        } else {
            data::createDatabase(file.toStdString());
            sqlite3 *db = nullptr;
            // The damage goes through the sqlite3 C API, not the engine. The SQLITE_OK comparison
            // on the exec proves the damage really reached the file before check runs.
            sqlite3_open(file.toUtf8().constData(), &db);
            QCOMPARE(sqlite3_exec(db, damage.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        const Run check = tool({"check", file});
        // Exit code 1 means problems were found, which keeps it apart from the usage exit code 2
        // tested below.
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.out.contains(reported), qPrintable(check.out));
        QVERIFY(check.out.contains("Resultado: con problemas"));
    }

    // "bulk zero" shows that the client count must be above zero, not just present.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"borrar", "x.mdb"};
        QTest::newRow("bulk without count") << QStringList{"bulk", "x.mdb"};
        QTest::newRow("bulk zero") << QStringList{"bulk", "x.mdb", "--clients", "0"};
        QTest::newRow("backup without its copy") << QStringList{"backup", "x.mdb"};
    }
    void usageErrors() {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        // The current directory becomes the temporary one, so if a bad command line created the
        // relative "x.mdb", the check below would find it there.
        QDir::setCurrent(dir.path());
        // Every row must fail with usage code 2 and create no file.
        QCOMPARE(tool(arguments).exitCode, 2);
        QVERIFY(!QFile::exists(dir.filePath("x.mdb")));
    }

    // --help exits 0 and shows one "brezo-db COMMAND ARCHIVO" line for each of the five commands.
    void helpNamesEveryCommand() {
        const Run help = tool({"--help"});
        QCOMPARE(help.exitCode, 0);
        for (const char *command : {"create", "demo", "bulk", "check", "backup"})
            QVERIFY2(help.out.contains(QString("brezo-db ") + command + " ARCHIVO"), command);
    }
};

QTEST_GUILESS_MAIN(TestEngineTool)
#include "test_engine_tool.moc"
