// The database's own rules, met by any writer: plain SQL here, as the sqlite3 shell or psql would send it.
#include <QtTest>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "data/queues.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/schema_version.h"
#include "engine/sqlite/sqlite_util.h"
#include "engine/table_info.h"
#include "support/portable_sql.h"
#include "support/temp_database.h"

using engine::Value;

namespace {

// Expected columns of clientes, in declared order and comma-joined with no spaces so it compares
// directly with columnsOf. It is also the expected list for ClientesPendientes and
// ContratosPendientes, and, with its first name rewritten, the head of the joined view's list.
const char *const kClientColumns = "NumeroCliente,ContratoAsociado,TipoCliente,ClienteAceptado,Nombre,"
                                   "PrimerApellido,SegundoApellido,NIF,Edad,"
                                   "Telefono,CodigoPostal,Calle,Numero,Localidad,Provincia,Pais";
// Expected columns of propiedades, also expected for both property queues, which must list the
// same columns in the same order.
const char *const kPropertyColumns = "NumeroCliente,NumeroPropiedad,TipoPropiedad,Tasacion,Servicio,Telefono,"
                                     "CodigoPostal,Calle,Numero,Localidad,"
                                     "Provincia,Pais";
// Expected columns of contratos; with its first name rewritten it is also the tail of the joined
// view's list.
const char *const kContractColumns =
    "NumeroCliente,NumeroContrato,TipoContrato,ContratoActivo,ContratoCumplido,FechaAlta,FechaCumplimiento,"
    "ContratoModificado";

// Reads only the result header: LIMIT 0 returns no rows, yet the prepared statement still reports
// each result column. The object name goes through engine::quoteIdentifier before being spliced
// into the SQL, so a mixed-case view name such as ClientesPendientes is passed exactly as written.
QString columnsOf(const TempDatabase &db, const std::string &object) {
    const auto connection = db.open();
    // The statement is declared after the connection, so it is destroyed first and never outlives
    // the connection it was prepared on.
    engine::Statement statement(*connection, "SELECT * FROM " + engine::quoteIdentifier(object) + " LIMIT 0");
    QStringList names;
    // Names are taken in result order, so a column moved in the schema changes the joined string
    // and fails the comparison.
    for (int i = 0; i < statement.columnCount(); ++i)
        names << QString::fromStdString(statement.columnName(i));
    return names.join(',');
}

// Runs SQL; returns the engine error number, or 0 when it went through.
int tryExec(const TempDatabase &db, const std::string &sql) {
    // Only engine::EngineError is caught; any other exception escapes and fails the calling test.
    // Callers compare the number with engine::err::kConstraint, and 0 stands for success.
    try {
        db.exec(sql);
        return 0;
    } catch (const engine::EngineError &e) {
        return e.number();
    }
}

// Runs SQL; returns the engine error's text, or "accepted" when it went through.
QString refusalText(const TempDatabase &db, const std::string &sql) {
    // The word "accepted" contains none of the Spanish phrases the tests look for. An accepted
    // statement therefore fails the contains check, and QVERIFY2 prints "accepted" as the reason.
    try {
        db.exec(sql);
        return QStringLiteral("accepted");
    } catch (const engine::EngineError &e) {
        return QString::fromStdString(e.text());
    }
}

// The database's own English words, which a message the user reads must not carry.
const QRegularExpression &kEnglish() {
    // The function-local static is built once, on first use, and shared by every test after that.
    // The \b boundaries match whole words only, so the Spanish "valor" or "columna" does not match
    // "value" or "column". Case is ignored, so an upper-case "CHECK" is caught as well.
    static const QRegularExpression english(
        QStringLiteral(
            "\\b(constraint|failed|violates|check|value|invalid|syntax|duplicate|key|exists|column|"
            "type|row|null|out of range)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return english;
}

// Appends piece `times` times; zero or a negative count gives an empty string. The result holds
// `times` characters whatever byte width piece has, which is what the length checks with "é"
// depend on.
std::string repeat(const std::string &piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

// Qt Test runs each private slot as one test, and a slot ending in _data supplies the rows for the
// test of the same name. Every test builds its own TempDatabase, so rows written in one test never
// reach another. TempDatabase::onServer picks which backend's expectations apply.
class TestEngineSchema : public QObject {
    Q_OBJECT

private slots:
    // One row per table or view; the expected string must match the header character for
    // character.
    void columnsInOrder_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("columns");
        QTest::newRow("clientes") << "clientes" << kClientColumns;
        QTest::newRow("propiedades") << "propiedades" << kPropertyColumns;
        QTest::newRow("contratos") << "contratos" << kContractColumns;
        QTest::newRow("ClientesPendientes") << "ClientesPendientes" << kClientColumns;
        // ContratosPendientes lists clients rather than contracts, so its expected columns are the
        // client columns.
        QTest::newRow("ContratosPendientes") << "ContratosPendientes" << kClientColumns;
        QTest::newRow("PropiedadesPendientesServicio") << "PropiedadesPendientesServicio" << kPropertyColumns;
        QTest::newRow("PropiedadesPendientesTasacion") << "PropiedadesPendientesTasacion" << kPropertyColumns;
        // QString::replace rewrites the client list's only "NumeroCliente,Contrato" into
        // "Clientes.NumeroCliente,ContratoAsociado…". It also rewrites the contract list's only
        // "NumeroCliente,NumeroContrato" into "Contratos.NumeroCliente,NumeroContrato…". The
        // joined view therefore carries both owner numbers under dotted names, client columns
        // first.
        QTest::newRow("ConsultaContratosModificados")
            << "ConsultaContratosModificados"
            << QString(kClientColumns).replace("NumeroCliente,Contrato", "Clientes.NumeroCliente,Contrato") +
                   "," +
                   QString(kContractColumns)
                       .replace("NumeroCliente,NumeroContrato", "Contratos.NumeroCliente,NumeroContrato");
    }
    // Compares the whole header, so both the names and their order are checked on a freshly built
    // database.
    void columnsInOrder() {
        QFETCH(QString, object);
        QFETCH(QString, columns);
        TempDatabase db;
        QCOMPARE(columnsOf(db, object.toStdString()), columns);
    }

    // The file keeps the schema version and application id in SQLite's header fields, user_version
    // and application_id. The server keeps them in the esquema table.
    void versionIsRecorded() {
        TempDatabase db;
        const bool server = TempDatabase::onServer();
        // The constants are wrapped as std::int64_t because that is the integer alternative a
        // Value read back from the database holds.
        QCOMPARE(db.scalar(server ? "SELECT version FROM esquema" : "PRAGMA user_version"),
                 Value(std::int64_t{engine::kSchemaVersion}));
        QCOMPARE(db.scalar(server ? "SELECT aplicacion FROM esquema" : "PRAGMA application_id"),
                 Value(std::int64_t{engine::kApplicationId}));
        if (!server)
            QCOMPARE(db.scalar("PRAGMA journal_mode"), Value(std::string("wal")));
    }

    // Each table's counter goes up with every stored row, and a deleted row's number is not given again.
    void countersIncreaseAndAreNeverReused_data() {
        // The property and contract rows point at client 1, whom the test body inserts before
        // running the row's own statement.
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::newRow("clientes") << "INSERT INTO clientes (Nombre) VALUES ('x')"
                                  << "clientes"
                                  << "NumeroCliente";
        QTest::newRow("propiedades") << "INSERT INTO propiedades (NumeroCliente) VALUES (1)"
                                     << "propiedades"
                                     << "NumeroPropiedad";
        QTest::newRow("contratos") << "INSERT INTO contratos (NumeroCliente) VALUES (1)"
                                   << "contratos"
                                   << "NumeroContrato";
    }
    // Traced for propiedades: the first insert gets 1 and the second gets 2. The test then deletes
    // 2, and the next insert must get 3. A counter that handed out max+1 would give 2 again.
    void countersIncreaseAndAreNeverReused() {
        QFETCH(QString, insert);
        QFETCH(QString, table);
        QFETCH(QString, key);
        TempDatabase db;
        // The owner must exist first, because a property or contract naming a missing client is
        // refused (see the refusals rows). For the clientes row it also means the counter has
        // already moved once.
        db.exec("INSERT INTO clientes (Nombre) VALUES ('dueño')");
        // max(key) reads the newest number; the row's table and key names are spliced in unquoted,
        // which works because they are plain identifiers.
        const std::string max = "SELECT max(" + key.toStdString() + ") FROM " + table.toStdString();
        db.exec(insert.toStdString());
        const auto first = std::get<std::int64_t>(db.scalar(max));
        db.exec(insert.toStdString());
        const auto second = std::get<std::int64_t>(db.scalar(max));
        QCOMPARE(second, first + 1);
        // Deleting the highest row is what separates "never reused" from "one past the current
        // maximum".
        db.exec("DELETE FROM " + table.toStdString() + " WHERE " + key.toStdString() + " = " +
                std::to_string(second));
        db.exec(insert.toStdString());
        // After second is deleted, the new row must still get second + 1.
        QCOMPARE(std::get<std::int64_t>(db.scalar(max)), second + 1);
    }

    // What the database refuses on its own, whoever writes. Each row runs on a file holding client 1
    // with property 1 and contract 1.
    void refusals_data() {
        // refused true means the statement must fail with engine::err::kConstraint; false means it
        // must go through.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("refused");
        // The body seeds one client, so these UPDATEs without WHERE touch exactly that row. On an
        // empty table they would change nothing and check nothing.
        QTest::newRow("text at its length") << "UPDATE clientes SET Telefono = '123456789'" << false;
        QTest::newRow("text over its length") << "UPDATE clientes SET Telefono = '1234567890'" << true;
        // 'ñññññ' is five characters but more bytes than that in UTF-8. Being accepted shows the
        // limit is measured in characters.
        QTest::newRow("length counts characters") << "UPDATE clientes SET CodigoPostal = 'ñññññ'" << false;
        QTest::newRow("blob in a text column") << "UPDATE clientes SET Nombre = x'00ff'" << true;
        QTest::newRow("number text converts") << "UPDATE clientes SET Edad = '25'" << false;
        QTest::newRow("text that is not a number") << "UPDATE clientes SET Edad = 'veinte'" << true;
        // Both the empty text and '2,5' must be refused rather than read as zero or as a number
        // with a comma.
        QTest::newRow("empty text in a number column") << "UPDATE propiedades SET Tasacion = ''" << true;
        QTest::newRow("decimal comma is text to SQL") << "UPDATE propiedades SET Tasacion = '2,5'" << true;
        QTest::newRow("no value in a number column")
            << "UPDATE clientes SET ContratoAsociado = NULL" << false;
        // A stored counter can never be changed, on any of the three tables.
        QTest::newRow("counter changed") << "UPDATE clientes SET NumeroCliente = 7" << true;
        QTest::newRow("counter of a property changed")
            << "UPDATE propiedades SET NumeroPropiedad = 7" << true;
        QTest::newRow("counter of a contract changed") << "UPDATE contratos SET NumeroContrato = 7" << true;
        QTest::newRow("counter given on insert")
            << "INSERT INTO clientes (NumeroCliente) VALUES (50)" << true;
        // Giving a counter on insert is refused whatever its value; only NULL, on the file
        // backend, lets the database choose.
        QTest::newRow("counter -1 given on insert")
            << "INSERT INTO clientes (NumeroCliente) VALUES (-1)" << true;
        QTest::newRow("counter of a property given on insert")
            << "INSERT INTO propiedades (NumeroCliente, NumeroPropiedad) VALUES (1, 50)" << true;
        QTest::newRow("counter of a contract given on insert")
            << "INSERT INTO contratos (NumeroCliente, NumeroContrato) VALUES (1, 50)" << true;
        QTest::newRow("counter left to the database")
            << "INSERT INTO clientes (NumeroCliente) VALUES (NULL)" << false;
        QTest::newRow("yes/no from text") << "UPDATE contratos SET ContratoActivo = 'sí'" << true;
        QTest::newRow("yes/no without value") << "UPDATE contratos SET ContratoActivo = NULL" << true;
        // 2024 is a leap year, so 02-29 exists; the 2023 row below is refused. Only the bare
        // YYYY-MM-DD form is accepted.
        QTest::newRow("date") << "UPDATE contratos SET FechaAlta = '2024-02-29'" << false;
        QTest::newRow("date that does not exist") << "UPDATE contratos SET FechaAlta = '2023-02-29'" << true;
        QTest::newRow("date with a time") << "UPDATE contratos SET FechaAlta = '2024-02-28 10:00:00'" << true;
        QTest::newRow("date in another form") << "UPDATE contratos SET FechaAlta = '28/02/2024'" << true;
        QTest::newRow("date as a number") << "UPDATE contratos SET FechaAlta = 20240228" << true;
        QTest::newRow("property of no client")
            << "INSERT INTO propiedades (NumeroCliente) VALUES (99)" << true;
        QTest::newRow("contract of no client") << "INSERT INTO contratos (NumeroCliente) VALUES (99)" << true;
        QTest::newRow("property moved to no client") << "UPDATE propiedades SET NumeroCliente = 99" << true;
        QTest::newRow("contract moved to no client") << "UPDATE contratos SET NumeroCliente = 99" << true;
        QTest::newRow("property without client")
            << "INSERT INTO propiedades (TipoPropiedad) VALUES ('Piso')" << true;
        // Client 1 owns property 1 and contract 1, so deleting it is refused.
        QTest::newRow("client with rows deleted") << "DELETE FROM clientes WHERE NumeroCliente = 1" << true;
        // The inserted client gets number 2 because client 1 already exists, and with no property
        // or contract it can be deleted.
        QTest::newRow("client without rows deleted")
            << "INSERT INTO clientes (Nombre) VALUES ('b'); DELETE FROM clientes WHERE NumeroCliente = 2"
            << false;
    }
    // Any refusal, on either backend, must come back as engine::err::kConstraint, not as some
    // other error number.
    void refusals() {
        QFETCH(QString, sql);
        QFETCH(bool, refused);
        TempDatabase db;
        // The three inserts in one exec give client 1, property 1 of client 1 and contract 1 of
        // client 1. The rows' UPDATEs and deletes all rely on this state.
        db.exec("INSERT INTO clientes (Nombre) VALUES ('Ana'); INSERT INTO propiedades (NumeroCliente) "
                "VALUES (1);"
                "INSERT INTO contratos (NumeroCliente) VALUES (1)");
        // Where the server's own types decide otherwise: it never takes a counter's value, not even no
        // value; its date type keeps the day of a date with a time; and x'00ff' is a bit string to it,
        // stored in a text column as its text of zeros and ones.
        static const QMap<QString, bool> kOnServer{{"counter left to the database", true},
                                                   {"date with a time", false},
                                                   {"blob in a text column", false}};
        // The current data tag looks up the server's own expectation; QMap::value falls back to
        // the row's value for any tag not in the map.
        if (TempDatabase::onServer())
            refused = kOnServer.value(QString::fromLatin1(QTest::currentDataTag()), refused);
        // A nonzero number means the database refused the statement.
        const int number = tryExec(db, sql.toStdString());
        QCOMPARE(number != 0, refused);
        // Only a refusal has a number to check; an accepted statement returns 0.
        if (refused)
            QCOMPARE(number, engine::err::kConstraint);
    }

    // Every rule of the schema, broken by plain SQL, reads in Spanish and names the column it guards;
    // none of the database's own English words reach the user. Each row runs on a file holding client 1
    // with property 1 and contract 1. A "-" leaves a backend out: the rule is not written there, or
    // that backend's own type refuses the value first (the next rows cover that case).
    void refusalsReadInSpanish_data() {
        // In sql, a "-" means only the server runs the row; in serverSql, a "-" means only the
        // file does.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("serverSql"); // empty: the same statement
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("saidOnServer"); // empty: the same text
        // Telefono allows 9 characters, so 10 breaks the rule; each backend words the message
        // differently.
        QTest::newRow("text over its length")
            << "UPDATE clientes SET Telefono = '1234567890'"
            << ""
            << "el campo 'Telefono', que solo admite texto de 9 caracteres como máximo"
            << "demasiado largo para su campo (admite 9 caracteres como máximo)";
        QTest::newRow("blob in a text column") << "UPDATE clientes SET Nombre = x'00ff'"
                                               << "-"
                                               << "el campo 'Nombre', que solo admite texto de 20 caracteres"
                                               << "";
        QTest::newRow("text in a number column") << "UPDATE clientes SET Edad = 'veinte'"
                                                 << ""
                                                 << "no es un número válido para el campo 'Edad'"
                                                 << "el valor 'veinte' no sirve para un campo de número";
        QTest::newRow("not a number in a number column") << "UPDATE propiedades SET Tasacion = 'NaN'"
                                                         << ""
                                                         << "no es un número válido para el campo 'Tasacion'"
                                                         << "";
        QTest::newRow("text in a yes/no column") << "UPDATE clientes SET ClienteAceptado = 'sí'"
                                                 << ""
                                                 << "no sirve para el campo de sí/no 'ClienteAceptado'"
                                                 << "el valor 'sí' no sirve para un campo de sí/no";
        QTest::newRow("no value in a yes/no column") << "UPDATE contratos SET ContratoActivo = NULL"
                                                     << ""
                                                     << "el campo 'ContratoActivo' necesita un valor"
                                                     << "";
        // The server refuses any counter value given on insert unless OVERRIDING SYSTEM VALUE is
        // stated. With it, the value -1 reaches the schema's own rule on counters.
        QTest::newRow("counter below one")
            << "INSERT INTO clientes (NumeroCliente) VALUES (-1)"
            << "INSERT INTO clientes (NumeroCliente) OVERRIDING SYSTEM VALUE VALUES (-1)"
            << "el campo 'NumeroCliente' es un contador"
            << "";
        QTest::newRow("counter of a contract below one")
            << "INSERT INTO contratos (NumeroCliente, NumeroContrato) VALUES (1, -1)"
            << "INSERT INTO contratos (NumeroCliente, NumeroContrato) OVERRIDING SYSTEM VALUE VALUES (1, -1)"
            << "el campo 'NumeroContrato' es un contador"
            << "";
        QTest::newRow("day that does not exist") << "UPDATE contratos SET FechaAlta = '2023-02-29'"
                                                 << ""
                                                 << "no es una fecha válida para el campo 'FechaAlta'"
                                                 << "el valor '2023-02-29' no es una fecha válida";
        // Server only: its date type accepts a BC date, which the schema must then refuse.
        QTest::newRow("day before the first year")
            << "-"
            << "UPDATE contratos SET FechaCumplimiento = '0001-12-31 BC'"
            << ""
            << "no es una fecha válida para el campo 'FechaCumplimiento'";
        // The expected duplicate message implies that a fresh database already holds a recuentos
        // row for 'ClientesPendientes', so this insert repeats it.
        QTest::newRow("queue counted twice")
            << "INSERT INTO recuentos (vista, filas) VALUES ('ClientesPendientes', 0)"
            << ""
            << "ya hay un registro con ese valor en el campo 'vista'"
            << "";
        QTest::newRow("queue without its count") << "UPDATE recuentos SET filas = NULL"
                                                 << ""
                                                 << "el campo 'filas' necesita un valor"
                                                 << "";
        // The text after "no admite el registro:" is the schema's own message for this deletion,
        // which must reach the user unchanged.
        QTest::newRow("client with rows deleted")
            << "DELETE FROM clientes WHERE NumeroCliente = 1"
            << ""
            << "no admite el registro: El cliente tiene propiedades y no se puede eliminar"
            << "";
        // An unnamed CHECK on a temporary table names no column, so the generic Spanish sentence
        // is expected. The row runs on the file only.
        QTest::newRow("rule of no column the engine knows")
            << "CREATE TEMP TABLE t (a INTEGER CHECK (a < 10)); INSERT INTO t VALUES (11)"
            << "-"
            << "no admite el registro: el registro no cumple las reglas de la base de datos"
            << "";
        // Both this row and the next run on the server only; the esquema table appears only in
        // versionIsRecorded's server branch.
        QTest::newRow("access level of no level") << "-"
                                                  << "INSERT INTO claves (nivel, hash) VALUES ('otro', 'x')"
                                                  << ""
                                                  << "no es uno de los que admite el campo 'nivel'";
        QTest::newRow("second schema row") << "-"
                                           << "INSERT INTO esquema (aplicacion, version) VALUES (1, 1)"
                                           << ""
                                           << "la tabla 'esquema' ya tiene ese registro";
    }
    // Each backend gets its own statement and wording. The "-" check comes after the swap, so a
    // row is skipped on just the backend that lacks the rule, and it is skipped before any
    // database is built.
    void refusalsReadInSpanish() {
        QFETCH(QString, sql);
        QFETCH(QString, serverSql);
        QFETCH(QString, said);
        QFETCH(QString, saidOnServer);
        const bool server = TempDatabase::onServer();
        // An empty server column means the file's value also applies on the server.
        if (server && !serverSql.isEmpty())
            sql = serverSql;
        if (server && !saidOnServer.isEmpty())
            said = saidOnServer;
        if (sql == QLatin1String("-"))
            QSKIP("no such rule on this backend");
        TempDatabase db;
        db.exec("INSERT INTO clientes (Nombre) VALUES ('Ana'); INSERT INTO propiedades (NumeroCliente) "
                "VALUES (1);"
                "INSERT INTO contratos (NumeroCliente) VALUES (1)");
        // The seed above must exist, because the statements update, delete and reference client 1
        // and its rows.
        const QString text = refusalText(db, sql.toStdString());
        // A substring match is used because the full message carries more text around the expected
        // words; on failure the whole text is printed.
        QVERIFY2(text.contains(said), qPrintable(text));
        QVERIFY2(!text.contains(kEnglish()), qPrintable(text));
    }

    // Each column's own rule, broken for every column of the three tables, reads in Spanish; on the file
    // the message names the column. (A link's rule is met first by the trigger that looks for the client.)
    void everyColumnRuleReadsInSpanish() {
        // Walks the columns as the engine's tableInfo reports them, so a column added to the
        // schema is tested without changing this test, apart from the total at the end.
        TempDatabase db;
        // Every statement built below is meant to be refused, so these seeded rows stay as they
        // are for each column that follows.
        db.exec("INSERT INTO clientes (Nombre) VALUES ('Ana'); INSERT INTO propiedades (NumeroCliente) "
                "VALUES (1);"
                "INSERT INTO contratos (NumeroCliente) VALUES (1)");
        const bool server = TempDatabase::onServer();
        const auto connection = db.open();
        int broken = 0;
        for (const char *table : {"clientes", "propiedades", "contratos"}) {
            // Picks, by column kind, a value that breaks that column's own rule, together with the
            // words the Spanish message must contain.
            for (const engine::ColumnSpec &column : connection->tableInfo(table).columns) {
                const std::string set = std::string("UPDATE ") + table + " SET " + column.name + " = ";
                std::string sql;
                QString said;
                switch (column.kind) {
                case engine::ColumnKind::Text:
                    // One character over the declared length; for Telefono, 9 + 1 = 10 x's.
                    sql = set + "'" + repeat("x", column.maxLength + 1) + "'";
                    said = QStringLiteral("%1 caracteres como máximo").arg(column.maxLength);
                    break;
                case engine::ColumnKind::Number:
                    // Whole-number columns here are the client links, which the lookup trigger
                    // meets first. That is why propiedades counts 12 - 1 = 11 columns and
                    // contratos 8 - 1 = 7.
                    if (column.wholeNumber)
                        continue; // the link
                    sql = set + "'NaN'";
                    said = QStringLiteral("no es un número válido");
                    break;
                case engine::ColumnKind::YesNo:
                    sql = set + "'sí'";
                    said = QStringLiteral("sí/no");
                    break;
                case engine::ColumnKind::Date:
                    sql = set + "'2023-02-29'";
                    said = QStringLiteral("no es una fecha válida");
                    break;
                case engine::ColumnKind::Counter:
                    // For contratos this gives INSERT INTO contratos (NumeroCliente,
                    // NumeroContrato) VALUES (1, -1), with OVERRIDING SYSTEM VALUE added before
                    // VALUES on the server. For clientes, only NumeroCliente is given.
                    sql = std::string("INSERT INTO ") + table + " (" +
                          (std::string(table) == "clientes" ? "" : "NumeroCliente, ") + column.name + ") " +
                          (server ? "OVERRIDING SYSTEM VALUE " : "") + "VALUES (" +
                          (std::string(table) == "clientes" ? "" : "1, ") + "-1)";
                    said = QStringLiteral("es un contador");
                    break;
                }
                // where prefixes table.column, so a failure says which column broke the
                // expectation.
                const QString text = refusalText(db, sql);
                const QString where =
                    QString::fromStdString(std::string(table) + "." + column.name + ": ") + text;
                QVERIFY2(text.contains(said), qPrintable(where));
                // On the server only counter messages are required to name the column; for the
                // other kinds its wording may leave the name out (see the server texts above).
                if (!server || column.kind == engine::ColumnKind::Counter)
                    QVERIFY2(text.contains(QString::fromStdString("'" + column.name + "'")),
                             qPrintable(where));
                QVERIFY2(!text.contains(kEnglish()), qPrintable(where));
                ++broken;
            }
        }
        // All 16 client columns, plus every property and contract column except their client link,
        // are broken exactly once.
        QCOMPARE(broken, 16 + 11 + 7);
    }

    // Every text column holds exactly as many characters as its declared length, and the engine reads
    // that same length back from the declared type.
    void textLengthsMatchDeclaredTypes() {
        // The seeded rows are needed because an UPDATE on an empty table would check no length.
        TempDatabase db;
        db.exec("INSERT INTO clientes (Nombre) VALUES ('Ana'); INSERT INTO propiedades (NumeroCliente) "
                "VALUES (1);"
                "INSERT INTO contratos (NumeroCliente) VALUES (1)");
        const auto connection = db.open();
        int checked = 0;
        for (const char *table : {"clientes", "propiedades", "contratos"}) {
            for (const engine::ColumnSpec &column : connection->tableInfo(table).columns) {
                if (column.kind != engine::ColumnKind::Text)
                    continue;
                QVERIFY2(column.maxLength > 0, column.name.c_str());
                const std::string set = std::string("UPDATE ") + table + " SET " + column.name + " = ";
                // The length must count characters: maxLength copies of "é" are accepted even
                // though they take more bytes than that, and one more is refused.
                QCOMPARE(tryExec(db, set + "'" + repeat("é", column.maxLength) + "'"), 0);
                QCOMPARE(tryExec(db, set + "'" + repeat("é", column.maxLength + 1) + "'"),
                         engine::err::kConstraint);
                ++checked;
            }
        }
        // 12 text columns in clientes, 9 in propiedades and 1 in contratos. A new or retyped text
        // column changes this total.
        QCOMPARE(checked, 12 + 9 + 1);
    }

    // The file stores any nonzero number, or text that converts to one, as 1, and zero in either
    // form as 0.
    void yesNoStoresAnyNonZeroAsYes_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<qint64>("readBack");
        QTest::newRow("1") << "1" << qint64(1);
        QTest::newRow("-1") << "-1" << qint64(1);
        QTest::newRow("7") << "7" << qint64(1);
        QTest::newRow("0.5") << "0.5" << qint64(1);
        QTest::newRow("'1' as text") << "'1'" << qint64(1);
        QTest::newRow("0") << "0" << qint64(0);
        QTest::newRow("0.0") << "0.0" << qint64(0);
    }
    // The same value goes into all four yes/no columns, first by INSERT and then by UPDATE.
    void yesNoStoresAnyNonZeroAsYes() {
        QFETCH(QString, stored);
        QFETCH(qint64, readBack);
        // Skips the test when it runs on the server backend.
        SKIP_ON_SERVER(); // the server's yes/no column takes nothing but yes or no
        TempDatabase db;
        const std::string v = stored.toStdString();
        // The new client gets number 1 in a fresh database, so the contract's NumeroCliente of 1
        // points at it.
        db.exec("INSERT INTO clientes (ClienteAceptado) VALUES (" + v +
                ");"
                "INSERT INTO contratos (NumeroCliente, ContratoActivo, ContratoCumplido, ContratoModificado) "
                "VALUES (1, " +
                v + ", " + v + ", " + v + ")");
        const Value expected{std::int64_t{readBack}};
        QCOMPARE(db.scalar("SELECT ClienteAceptado FROM clientes"), expected);
        QCOMPARE(db.scalar("SELECT ContratoActivo FROM contratos"), expected);
        QCOMPARE(db.scalar("SELECT ContratoCumplido FROM contratos"), expected);
        QCOMPARE(db.scalar("SELECT ContratoModificado FROM contratos"), expected);
        // The reset gives the next UPDATE a real change from 0, so a conversion done only on
        // INSERT would show up in the reads that follow.
        db.exec("UPDATE clientes SET ClienteAceptado = false; UPDATE contratos SET ContratoModificado = 0");
        db.exec("UPDATE clientes SET ClienteAceptado = " + v +
                "; UPDATE contratos SET ContratoModificado = " + v);
        QCOMPARE(db.scalar("SELECT ClienteAceptado FROM clientes"), expected);
        QCOMPARE(db.scalar("SELECT ContratoModificado FROM contratos"), expected);
    }

    // Checks what a row gets when only its required fields are written.
    void newRowDefaults() {
        TempDatabase db;
        db.exec("INSERT INTO clientes (Nombre) VALUES ('Ana'); INSERT INTO propiedades (NumeroCliente) "
                "VALUES (1);"
                "INSERT INTO contratos (NumeroCliente) VALUES (1)");
        // Acceptance starts at 0 (no), not at NULL; the three contract yes/no columns are checked
        // the same way below.
        QCOMPARE(db.scalar("SELECT ClienteAceptado FROM clientes"), Value(std::int64_t{0}));
        QVERIFY(engine::isNull(db.scalar("SELECT ContratoAsociado FROM clientes")));
        QVERIFY(engine::isNull(db.scalar("SELECT Pais FROM clientes")));
        QVERIFY(engine::isNull(db.scalar("SELECT Servicio FROM propiedades")));
        for (const char *column : {"ContratoActivo", "ContratoCumplido", "ContratoModificado"})
            QCOMPARE(db.scalar(std::string("SELECT ") + column + " FROM contratos"), Value(std::int64_t{0}));
        // A new client starts out not accepted, so it is listed among the pending clients.
        QCOMPARE(db.count("ClientesPendientes"), 1);
    }

    // Which entries each queue lists. Every row starts from client 1 (not accepted) with property 1
    // (no service, no appraisal) and then applies its own change; `key` picks the entry looked for.
    void viewSelection_data() {
        // listed is how many entries of the view carry key 1 after the row's change.
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("listed");
        QTest::newRow("pending: new client") << "ClientesPendientes"
                                             << "" << 1;
        QTest::newRow("pending: accepted") << "ClientesPendientes"
                                           << "UPDATE clientes SET ClienteAceptado = true" << 0;
        QTest::newRow("pending: accepted, then not")
            << "ClientesPendientes"
            << "UPDATE clientes SET ClienteAceptado = true; UPDATE clientes SET ClienteAceptado = false" << 1;
        QTest::newRow("contract: not yet accepted") << "ContratosPendientes"
                                                    << "" << 0;
        QTest::newRow("contract: accepted, no contract") << "ContratosPendientes"
                                                         << "UPDATE clientes SET ClienteAceptado = true" << 1;
        QTest::newRow("contract: accepted, contract stored")
            << "ContratosPendientes"
            << "UPDATE clientes SET ClienteAceptado = true; INSERT INTO contratos (NumeroCliente) VALUES (1)"
            << 0;
        QTest::newRow("contract: another client's contract")
            << "ContratosPendientes"
            << "UPDATE clientes SET ClienteAceptado = true; INSERT INTO clientes (Nombre) VALUES ('b');"
               "INSERT INTO contratos (NumeroCliente) VALUES (2)"
            << 1;
        QTest::newRow("service: no value") << "PropiedadesPendientesServicio"
                                           << "" << 0;
        QTest::newRow("service: text") << "PropiedadesPendientesServicio"
                                       << "UPDATE propiedades SET Servicio = 'Visita'" << 1;
        // Empty text counts as no service, the same as NULL.
        QTest::newRow("service: emptied")
            << "PropiedadesPendientesServicio"
            << "UPDATE propiedades SET Servicio = 'Visita'; UPDATE propiedades SET Servicio = ''" << 0;
        QTest::newRow("service: no value again")
            << "PropiedadesPendientesServicio"
            << "UPDATE propiedades SET Servicio = 'Visita'; UPDATE propiedades SET Servicio = NULL" << 0;
        QTest::newRow("appraisal: none") << "PropiedadesPendientesTasacion"
                                         << "" << 1;
        QTest::newRow("appraisal: stored") << "PropiedadesPendientesTasacion"
                                           << "UPDATE propiedades SET Tasacion = 150000.5" << 0;
        // A zero appraisal still counts as appraised, so the queue selects by presence, not by
        // amount.
        QTest::newRow("appraisal: zero is an appraisal") << "PropiedadesPendientesTasacion"
                                                         << "UPDATE propiedades SET Tasacion = 0" << 0;
        QTest::newRow("modified: no contract") << "ConsultaContratosModificados"
                                               << "" << 0;
        QTest::newRow("modified: contract not modified")
            << "ConsultaContratosModificados"
            << "INSERT INTO contratos (NumeroCliente) VALUES (1)" << 0;
        QTest::newRow("modified: contract modified")
            << "ConsultaContratosModificados"
            << "INSERT INTO contratos (NumeroCliente, ContratoModificado) VALUES (1, true)" << 1;
        // Both contracts belong to client 1, so both match key 1 and the count is 2.
        QTest::newRow("modified: two modified contracts")
            << "ConsultaContratosModificados"
            << "INSERT INTO contratos (NumeroCliente, ContratoModificado) VALUES (1, true), (1, true)" << 2;
        QTest::newRow("modified: reviewed")
            << "ConsultaContratosModificados"
            << "INSERT INTO contratos (NumeroCliente, ContratoModificado) VALUES (1, true);"
               "UPDATE contratos SET ContratoModificado = false"
            << 0;
    }
    // Unlike the other tests, this one seeds no contract, so the contract rows start from none.
    void viewSelection() {
        QFETCH(QString, view);
        QFETCH(QString, change);
        QFETCH(int, listed);
        TempDatabase db;
        // Client 1 starts not accepted, and property 1 starts with no service and no appraisal.
        db.exec("INSERT INTO clientes (Nombre) VALUES ('Ana'); INSERT INTO propiedades (NumeroCliente) "
                "VALUES (1)");
        if (!change.isEmpty())
            db.exec(change.toStdString());
        // The joined view's column name contains a dot, so it is double-quoted as a single
        // identifier; unquoted, it would be read as table Clientes, column NumeroCliente.
        const std::string key = view.startsWith("Propiedades") ? "NumeroPropiedad"
                                : view.startsWith("Consulta")  ? "\"Clientes.NumeroCliente\""
                                                               : "NumeroCliente";
        // count(*) comes back as an integer, so listed is wrapped as std::int64_t to compare with
        // the returned Value.
        QCOMPARE(db.scalar("SELECT count(*) FROM " + view.toStdString() + " WHERE " + key + " = 1"),
                 Value(std::int64_t{listed}));
    }

    // The demo set puts entries in all five queues, and the joined view pairs each contract with its client.
    void demoFillsEveryQueue() {
        // Walks every entry of data::kQueues, so a queue added there is checked here too.
        TempDatabase db(TempDatabase::Contents::Demo);
        for (const data::Queue &queue : data::kQueues)
            QVERIFY2(db.count(queue.view) > 0, queue.view);
        // IS DISTINCT FROM also counts a NULL on either side as a mismatch, which a plain <> would
        // let through.
        QCOMPARE(db.scalar("SELECT count(*) FROM ConsultaContratosModificados "
                           "WHERE \"Clientes.NumeroCliente\" IS DISTINCT FROM \"Contratos.NumeroCliente\""),
                 Value(std::int64_t{0}));
        // Exactly one client appears with more than one modified contract in the demo set.
        QCOMPARE(
            db.scalar(
                "SELECT count(*) FROM (SELECT \"Clientes.NumeroCliente\" FROM ConsultaContratosModificados "
                "GROUP BY 1 HAVING count(*) > 1) AS twice"),
            Value(std::int64_t{1}));
        // The file also checks its own structure and finds no row whose foreign key points at
        // nothing.
        if (!TempDatabase::onServer()) {
            QCOMPARE(db.scalar("PRAGMA integrity_check"), Value(std::string("ok")));
            QCOMPARE(db.scalar("SELECT count(*) FROM pragma_foreign_key_check"), Value(std::int64_t{0}));
        }
    }

    // Each queue is read through an index of its own, so a long queue does not scan the whole table.
    void queuesUseTheirIndexes_data() {
        // index is the name that must appear in the query plan.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("index");
        QTest::newRow("ClientesPendientes")
            << "SELECT NumeroCliente FROM ClientesPendientes ORDER BY NumeroCliente"
            << "clientes_pendientes";
        QTest::newRow("ContratosPendientes")
            << "SELECT NumeroCliente FROM ContratosPendientes ORDER BY NumeroCliente"
            << "clientes_aceptados";
        QTest::newRow("Servicio")
            << "SELECT NumeroPropiedad FROM PropiedadesPendientesServicio ORDER BY NumeroPropiedad"
            << "propiedades_pendientes_servicio";
        QTest::newRow("Tasacion")
            << "SELECT NumeroPropiedad FROM PropiedadesPendientesTasacion ORDER BY NumeroPropiedad"
            << "propiedades_pendientes_tasacion";
        // This query has no ORDER BY, so only the index is checked; there is no sort order to
        // keep.
        QTest::newRow("Modificados") << "SELECT NumeroContrato FROM ConsultaContratosModificados"
                                     << "contratos_modificados";
    }
    // Passes if the plan names the queue's index and contains no separate sort step, so the index
    // provides the order as well as the rows.
    void queuesUseTheirIndexes() {
        QFETCH(QString, query);
        QFETCH(QString, index);
        TempDatabase db;
        const auto connection = db.open();
        // The settings are made on the same connection the plan is prepared on, because SET
        // changes only the current session.
        const bool server = TempDatabase::onServer();
        // An empty table is read whole more cheaply: the server is told to avoid that, to show the
        // index it would use on a long queue.
        if (server)
            connection->connection().execute("SET enable_seqscan = off; SET enable_bitmapscan = off");
        // The query goes through portable() before being explained. The file uses EXPLAIN QUERY
        // PLAN and the server uses EXPLAIN.
        engine::Statement plan(*connection,
                               (server ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + portable(query.toStdString()));
        QString details;
        while (plan.step())
            details += QString::fromStdString(std::get<std::string>(plan.column(server ? 0 : 3))) + "\n";
        QVERIFY2(details.contains(index), qPrintable(details));
        // "Sort" is the server's sort step and "TEMP B-TREE" is the file's; either one means the
        // index did not give the order.
        QVERIFY2(!details.contains(server ? "Sort" : "TEMP B-TREE"), qPrintable(details));
    }
};

// Builds main() without a GUI application object. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestEngineSchema)
#include "test_engine_schema.moc"
