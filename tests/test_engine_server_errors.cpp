// What the server's failures become: the error numbers staff quote, the same as the file's for the same
// failure, by the server's SQLSTATE code (and by libpq's words where it gives no code).
#include <QtTest>

#include "engine/engine_error.h"
#include "engine/postgres/pg_errors.h"

namespace err = engine::err;

class TestEngineServerErrors : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs the server's diagnostics (SQLSTATE, message, constraint name) with the engine
    // error number it must become and a piece of the text it must contain. Constraint names are
    // written as table, underscore, rest, because numbers() takes the table from the part before
    // the first underscore.
    void numbers_data() {
        QTest::addColumn<QString>("sqlstate");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("constraint");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("said"); // a part of the text
        // "clientes_pkey" gives the table "clientes", which the expected text names as the table
        // that already holds the row.
        QTest::newRow("unique violation")
            << "23505"
            << "duplicate key value"
            << "clientes_pkey" << err::kConstraint
            << "no admite el registro: la tabla 'clientes' ya tiene ese registro";
        QTest::newRow("check violation") << "23514"
                                         << "violates check"
                                         << "" << err::kConstraint << "no admite el registro";
        // Only the constraint name differs between this row and the next. Here the expected text
        // names 'Otro', the part of the name between the table and "_check", in a general rule
        // message.
        QTest::newRow("check the engine does not know")
            << "23514"
            << "violates check constraint"
            << "clientes_Otro_check" << err::kConstraint << "el valor no cumple las reglas del campo 'Otro'";
        // With the constraint "clientes_Edad_check", the expected text is a specific one about a
        // number for 'Edad' rather than the general rule text of the row above.
        QTest::newRow("check the engine knows")
            << "23514"
            << "violates check constraint"
            << "clientes_Edad_check" << err::kConstraint << "no es un número válido para el campo 'Edad'";
        QTest::newRow("not null violation") << "23502"
                                            << "null value"
                                            << "" << err::kConstraint << "no admite el registro";
        // The constraint "propiedades_cliente" gives the table "propiedades". The expected text
        // speaks of the missing client rather than of the constraint.
        QTest::newRow("row of no client")
            << "23503"
            << "violates foreign key"
            << "propiedades_cliente" << err::kConstraint << "No existe ningún cliente con ese NumeroCliente";
        QTest::newRow("text too long") << "22001"
                                       << "value too long"
                                       << "" << err::kConstraint << "no admite el registro";
        QTest::newRow("not a number") << "22P02"
                                      << "invalid input syntax"
                                      << "" << err::kConstraint << "no admite el registro";
        QTest::newRow("counter given") << "428C9"
                                       << "cannot insert"
                                       << "" << err::kConstraint << "es un contador";
        // Lock timeouts, deadlocks and serialization failures all expect the same kLocked number.
        QTest::newRow("lock not available") << "55P03"
                                            << "lock timeout"
                                            << "" << err::kLocked << "bloqueada por otro usuario";
        QTest::newRow("deadlock") << "40P01"
                                  << "deadlock detected"
                                  << "" << err::kLocked << "bloqueada";
        QTest::newRow("serialization failure") << "40001"
                                               << "could not serialize"
                                               << "" << err::kLocked << "bloqueada";
        // The expected text quotes 'srv', the server name that numbers() passes to pgError as its
        // second argument.
        QTest::newRow("connection failure") << "08006"
                                            << "connection lost"
                                            << "" << err::kServerUnavailable << "'srv'";
        QTest::newRow("server shut down") << "57P01"
                                          << "terminating connection"
                                          << "" << err::kServerUnavailable << "'srv'";
        QTest::newRow("too many connections") << "53300"
                                              << "too many clients"
                                              << "" << err::kServerUnavailable << "'srv'";
        // With an empty SQLSTATE, only the libpq message can choose the number. Here the "server
        // closed the connection" wording leads to kServerUnavailable.
        QTest::newRow("no code: connection closed") << ""
                                                    << "server closed the connection unexpectedly"
                                                    << "" << err::kServerUnavailable << "'srv'";
        QTest::newRow("wrong password") << "28P01"
                                        << "password authentication failed"
                                        << "" << err::kLoginRefused << "no admite el acceso";
        // With no code either, the "no password supplied" wording must lead to kLoginRefused, the
        // same number as the coded 28P01 row above.
        QTest::newRow("no code: login refused") << ""
                                                << "no password supplied"
                                                << "" << err::kLoginRefused << "no admite el acceso";
        // A missing database expects kFileNotFound, and its text names the server 'srv' rather
        // than the database named in the server's message.
        QTest::newRow("no such database")
            << "3D000"
            << "database \"x\" does not exist"
            << "" << err::kFileNotFound << "No se puede abrir la base de datos 'srv'";
        QTest::newRow("no such table") << "42P01"
                                       << "relation does not exist"
                                       << "" << err::kObjectNotFound << "No se encuentra";
        QTest::newRow("no such column") << "42703"
                                        << "column does not exist"
                                        << "" << err::kObjectNotFound << "No se encuentra";
        QTest::newRow("no privilege") << "42501"
                                      << "permission denied"
                                      << "" << err::kReadOnly << "No se puede escribir";
        QTest::newRow("read-only transaction") << "25006"
                                               << "read-only transaction"
                                               << "" << err::kReadOnly << "No se puede escribir";
        // XX000 stands for any code not listed above. It expects kInternal, with the code quoted
        // in parentheses in the text.
        QTest::newRow("anything else") << "XX000"
                                       << "internal error"
                                       << "" << err::kInternal << "(XX000)";
    }
    // Builds a PgDiagnostics from the row, converts it with pgError for the server "srv", then
    // checks both the number and a substring of the text.
    void numbers() {
        QFETCH(QString, sqlstate);
        QFETCH(QString, message);
        QFETCH(QString, constraint);
        QFETCH(int, number);
        QFETCH(QString, said);
        engine::PgDiagnostics diagnostics;
        diagnostics.sqlstate = sqlstate.toStdString();
        diagnostics.message = message.toStdString();
        diagnostics.constraint = constraint.toStdString();
        // section('_', 0, 0) keeps everything before the first underscore: "clientes_Edad_check"
        // gives "clientes", and an empty constraint gives an empty table.
        diagnostics.table = constraint.section('_', 0, 0).toStdString();
        const engine::EngineError error = engine::pgError(diagnostics, "srv");
        QCOMPARE(error.number(), number);
        // On failure, the whole text is printed so the actual wording can be compared with the
        // expected piece.
        QVERIFY2(QString::fromStdString(error.text()).contains(said), error.text().c_str());
    }
};

// GUI-less main: the conversion needs no widgets.
QTEST_GUILESS_MAIN(TestEngineServerErrors)
#include "test_engine_server_errors.moc"
