// Table record sets, the shared conversion of what code and users hand over, opening files and the
// location rule, and several writers at once.
#include <QtTest>

#include <QProcess>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "data/create_database.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/records/recordset.h"
#include "engine/sqlite/sqlite_util.h"
#include "support/portable_sql.h"
#include "support/temp_database.h"

using engine::Value;

// Registers engine::Value with Qt's meta-type system, so it can be a QTest::addColumn column and
// be read back with QFETCH, as the "stored" column of assignText does.
Q_DECLARE_METATYPE(engine::Value)

namespace {} // namespace

// QtTest object whose private slots each run as one test; a slot ending in _data fills the rows
// that the slot of the same name without it runs once per row, each time on a new TempDatabase.
class TestEngineRecordset : public QObject {
    Q_OBJECT

private slots:
    // One column assigned from text on a new row: the value read back after Update, or the error
    // number that the assignment itself fails with (0 = stored).
    void assignText_data() {
        // Each row gives the table, the column, the text typed in, the error number setField must
        // throw (0 when it must succeed) and the value read back after update; the stored value is
        // only checked when the error is 0.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("error");
        QTest::addColumn<Value>("stored");
        // Short alias for the error most rows expect, so the refusals read in one line.
        const int conv = engine::err::kConversion;
        QTest::newRow("number") << "clientes"
                                << "Edad"
                                << "25" << 0 << whole(25);
        QTest::newRow("number, blanks around") << "clientes"
                                               << "Edad"
                                               << " 25 " << 0 << whole(25);
        QTest::newRow("number, negative") << "clientes"
                                          << "Edad"
                                          << "-3" << 0 << whole(-3);
        // A decimal comma and a decimal point both reach the same real 150000.75.
        QTest::newRow("number, decimal comma") << "propiedades"
                                               << "Tasacion"
                                               << "150000,75" << 0 << real(150000.75);
        QTest::newRow("number, decimal point") << "propiedades"
                                               << "Tasacion"
                                               << "150000.75" << 0 << real(150000.75);
        // A number with a zero fraction reads back as a whole number: "40,0" gives 40.
        QTest::newRow("number, whole with comma") << "clientes"
                                                  << "Edad"
                                                  << "40,0" << 0 << whole(40);
        // The exponent is read after the comma: 1.5 × 10^5 = 150000, with no fraction, so it reads
        // back as a whole number.
        QTest::newRow("number, exponent") << "propiedades"
                                          << "Tasacion"
                                          << "1,5e5" << 0 << whole(150000);
        QTest::newRow("number, not a number") << "clientes"
                                              << "Edad"
                                              << "veinte" << conv << none();
        QTest::newRow("number, trailing text") << "clientes"
                                               << "Edad"
                                               << "25 años" << conv << none();
        // Two commas are refused rather than taken as a thousands separator.
        QTest::newRow("number, two commas") << "propiedades"
                                            << "Tasacion"
                                            << "1,000,5" << conv << none();
        QTest::newRow("number, sign only") << "clientes"
                                           << "Edad"
                                           << "-" << conv << none();
        // The empty text stores no value where the number may stay empty...
        QTest::newRow("empty Edad") << "clientes"
                                    << "Edad"
                                    << "" << 0 << none();
        QTest::newRow("empty Tasacion") << "propiedades"
                                        << "Tasacion"
                                        << "" << 0 << none();
        // ContratoAsociado is a number column that may be empty, unlike the links below.
        QTest::newRow("empty ContratoAsociado") << "clientes"
                                                << "ContratoAsociado"
                                                << "" << 0 << none();
        // ...and is still refused by the links.
        QTest::newRow("empty link of a property") << "propiedades"
                                                  << "NumeroCliente"
                                                  << "" << conv << none();
        QTest::newRow("empty link of a contract") << "contratos"
                                                  << "NumeroCliente"
                                                  << "" << conv << none();
        QTest::newRow("link not a number") << "contratos"
                                           << "NumeroCliente"
                                           << "uno" << conv << none();
        QTest::newRow("text") << "clientes"
                              << "Nombre"
                              << "Begoña" << 0 << text("Begoña");
        // In a text column the empty text is kept as an empty string, not turned into no value as
        // in the number columns above.
        QTest::newRow("text, empty stays empty") << "clientes"
                                                 << "Nombre"
                                                 << "" << 0 << text("");
        // CodigoPostal is text, so "01234" keeps its leading zero instead of becoming 1234.
        QTest::newRow("text, leading zero kept") << "clientes"
                                                 << "CodigoPostal"
                                                 << "01234" << 0 << text("01234");
        // Telefono takes nine characters: nine digits are stored and the tenth makes setField
        // throw kFieldTooSmall.
        QTest::newRow("text at its length") << "clientes"
                                            << "Telefono"
                                            << "123456789" << 0 << text("123456789");
        QTest::newRow("text over its length") << "clientes"
                                              << "Telefono"
                                              << "1234567890" << engine::err::kFieldTooSmall << none();
        // The limit counts characters, not bytes: five accented letters take ten bytes in UTF-8
        // yet fit CodigoPostal, while a sixth goes over, so its limit is five characters.
        QTest::newRow("length in characters") << "clientes"
                                              << "CodigoPostal"
                                              << "ñáéíó" << 0 << text("ñáéíó");
        QTest::newRow("length in characters, over") << "clientes"
                                                    << "CodigoPostal"
                                                    << "ñáéíóú" << engine::err::kFieldTooSmall << none();
        // A counter column refuses any assignment, a number or even the empty text.
        QTest::newRow("counter") << "clientes"
                                 << "NumeroCliente"
                                 << "5" << engine::err::kCannotUpdateField << none();
        QTest::newRow("counter of a contract") << "contratos"
                                               << "NumeroContrato"
                                               << "" << engine::err::kCannotUpdateField << none();
        // Any non-zero number in a yes/no column reads back as 1, -1 and 7 included; 0 stays 0.
        QTest::newRow("yes/no 1") << "clientes"
                                  << "ClienteAceptado"
                                  << "1" << 0 << whole(1);
        QTest::newRow("yes/no -1") << "clientes"
                                   << "ClienteAceptado"
                                   << "-1" << 0 << whole(1);
        QTest::newRow("yes/no 7") << "contratos"
                                  << "ContratoActivo"
                                  << "7" << 0 << whole(1);
        QTest::newRow("yes/no 0") << "contratos"
                                  << "ContratoModificado"
                                  << "0" << 0 << whole(0);
        // The word "Sí" is also taken as yes.
        QTest::newRow("yes/no word") << "contratos"
                                     << "ContratoCumplido"
                                     << "Sí" << 0 << whole(1);
        QTest::newRow("yes/no not a number") << "contratos"
                                             << "ContratoActivo"
                                             << "quizá" << conv << none();
        // Unlike a number column, a yes/no column cannot be left empty by the empty text.
        QTest::newRow("yes/no empty") << "contratos"
                                      << "ContratoActivo"
                                      << "" << conv << none();
        QTest::newRow("date ISO") << "contratos"
                                  << "FechaAlta"
                                  << "2024-02-29" << 0 << text("2024-02-29");
        // Day comes first and the stored text is ISO with zero padding: 9/3/2024 becomes
        // 2024-03-09.
        QTest::newRow("date d/m/yyyy") << "contratos"
                                       << "FechaAlta"
                                       << "9/3/2024" << 0 << text("2024-03-09");
        QTest::newRow("date dd/mm/yyyy") << "contratos"
                                         << "FechaAlta"
                                         << "29/02/2024" << 0 << text("2024-02-29");
        QTest::newRow("date empty") << "contratos"
                                    << "FechaCumplimiento"
                                    << "" << 0 << none();
        // 2023 is not a leap year, so 29 February is refused here while 2024's is accepted above.
        QTest::newRow("date that does not exist") << "contratos"
                                                  << "FechaAlta"
                                                  << "29/02/2023" << conv << none();
        QTest::newRow("date ISO that does not exist") << "contratos"
                                                      << "FechaAlta"
                                                      << "2024-04-31" << conv << none();
        // A time part and a two-digit year are both refused rather than guessed.
        QTest::newRow("date with time") << "contratos"
                                        << "FechaAlta"
                                        << "2024-02-28 10:00" << conv << none();
        QTest::newRow("date, two-digit year") << "contratos"
                                              << "FechaAlta"
                                              << "1/2/24" << conv << none();
        QTest::newRow("date, words") << "contratos"
                                     << "FechaAlta"
                                     << "mañana" << conv << none();
        // Text shaped like SQL is stored as it was typed.
        QTest::newRow("quote and statement")
            << "propiedades"
            << "TipoPropiedad"
            << "x'); DROP TABLE clientes; --" << 0 << text("x'); DROP TABLE clientes; --");
        // Brackets and double quotes are stored literally too; with the row above, the count at
        // the end of assignText shows that none of these statements ran.
        QTest::newRow("double quotes and brackets")
            << "propiedades"
            << "Servicio"
            << "\"]; DELETE FROM contratos; [" << 0 << text("\"]; DELETE FROM contratos; [");
        // SQL parameter marks and printf-style markers are stored as plain characters.
        QTest::newRow("percent and question mark") << "clientes"
                                                   << "Calle"
                                                   << "?1 %s %n ?" << 0 << text("?1 %s %n ?");
    }
    void assignText() {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, input);
        QFETCH(int, error);
        QFETCH(Value, stored);
        TempDatabase file;
        // Client number 1 exists so that a new property or contract can link to it.
        file.exec("INSERT INTO clientes (Nombre) VALUES ('dueña')");
        auto db = file.open();
        auto rs = db->openRecordset(table.toStdString());
        rs->addNew();
        // Outside clientes the new row is linked to client 1 first, unless the link is the column
        // under test, so a later update is not refused for lack of a link.
        if (table != "clientes" && column != "NumeroCliente")
            rs->setField("NumeroCliente", std::int64_t{1});
        // errorOf gives the number of the engine error the call throws, 0 when it throws none.
        QCOMPARE(errorOf([&] { rs->setField(column.toStdString(), input.toStdString()); }), error);
        // On a refused assignment, closing drops the pending new row: clientes keeps only its one
        // client and the other tables stay empty.
        if (error != 0) {
            rs->close();
            QCOMPARE(file.count(table.toStdString()), table == "clientes" ? 1 : 0);
            return;
        }
        rs->update();
        // Update leaves the current row where it was, so the record set moves to the row just
        // stored before reading it back.
        rs->moveToLastModified();
        QCOMPARE(rs->field(column.toStdString()), stored);
        // clientes is counted in every case: 2 when the new row was a client, otherwise still 1,
        // so no stored text dropped or emptied that table.
        QCOMPARE(file.count("clientes"), table == "clientes" ? 2 : 1); // nothing dropped by the stored text
    }

    // Typed setters: whole numbers in yes/no columns, dates given as year, month and day, and a
    // number put into a text column.
    void assignNumbersAndDates() {
        TempDatabase file;
        file.exec("INSERT INTO clientes (Nombre) VALUES ('dueña')");
        auto db = file.open();
        auto rs = db->openRecordset("contratos");
        rs->addNew();
        rs->setField("NumeroCliente", std::int64_t{1});
        rs->setField("ContratoActivo", std::int64_t{1});
        // -1 in a yes/no column is stored as 1, as the check below shows.
        rs->setField("ContratoModificado", std::int64_t{-1});
        rs->setFieldDate("FechaAlta", 2024, 2, 29);
        // The impossible date is refused at assignment and leaves FechaCumplimiento with no value,
        // checked further down.
        QCOMPARE(errorOf([&] { rs->setFieldDate("FechaCumplimiento", 2023, 2, 29); }),
                 engine::err::kConversion);
        QCOMPARE(errorOf([&] { rs->setField("NumeroContrato", std::int64_t{9}); }),
                 engine::err::kCannotUpdateField);
        // A number given to the text column TipoContrato is accepted and reads back as the text
        // "12".
        QCOMPARE(errorOf([&] { rs->setField("TipoContrato", std::int64_t{12}); }), 0);
        rs->update();
        rs->moveToLastModified();
        QCOMPARE(rs->field("ContratoActivo"), whole(1));
        QCOMPARE(rs->field("ContratoModificado"), whole(1));
        QCOMPARE(rs->field("FechaAlta"), text("2024-02-29"));
        QCOMPARE(rs->field("TipoContrato"), text("12"));
        QVERIFY(engine::isNull(rs->field("FechaCumplimiento")));
        // ContratoCumplido was never set and reads back as 0.
        QCOMPARE(rs->field("ContratoCumplido"), whole(0));
        // Only the file keeps a date as text: typeof gives "text" and length 10 is the length of
        // "2024-02-29".
        if (!TempDatabase::onServer()) // the file keeps a date as its ISO text
            QCOMPARE(file.scalar("SELECT typeof(FechaAlta) || ' ' || length(FechaAlta) FROM contratos"),
                     text("text 10"));
    }

    // The intake's sequence: the current row stays put on Update, MoveLast reaches the row just stored.
    void updateKeepsCurrentRowAndMoveLastFindsTheNewOne() {
        TempDatabase file;
        file.exec("INSERT INTO clientes (Nombre) VALUES ('primera'), ('segunda')");
        auto db = file.open();
        // The record set opens on its first row, so Nombre reads "primera" before anything moves.
        auto rs = db->openRecordset("CLIENTES"); // names match without regard to case
        QCOMPARE(rs->field("Nombre"), text("primera"));
        rs->addNew();
        rs->setField("nombre", "tercera");
        // update returns the number of the stored row: the third client gets 3.
        QCOMPARE(rs->update(), std::int64_t{3});
        // After the update the current row is still the first one, not the new one.
        QCOMPARE(rs->field("Nombre"), text("primera"));
        rs->moveLast();
        QCOMPARE(rs->field("Nombre"), text("tercera"));
        QCOMPARE(rs->field("NumeroCliente"), whole(3));
        // Columns left unset read back as their defaults: ClienteAceptado 0, Pais no value.
        QCOMPARE(rs->field("ClienteAceptado"), whole(0));
        QVERIFY(engine::isNull(rs->field("Pais")));
    }

    // The row under the record set deleted behind its back: the message a screen gives for its entry.
    void currentRowDeletedElsewhere() {
        TempDatabase file;
        file.exec("INSERT INTO clientes (Nombre) VALUES ('Ana')");
        auto db = file.open();
        auto rs = db->openRecordset("clientes");
        rs->moveLast();
        QCOMPARE(rs->field("Nombre"), text("Ana"));
        // The delete goes through another connection, behind the record set's back.
        file.exec("DELETE FROM clientes");
        try {
            // Reading the vanished current row must throw kRecordDeleted, with a message that
            // names the table.
            rs->field("Nombre");
            QFAIL("a deleted row was read");
        } catch (const engine::EngineError &e) {
            QCOMPARE(e.number(), engine::err::kRecordDeleted);
            QCOMPARE(QString::fromStdString(e.text()),
                     QStringLiteral("Otro usuario ha eliminado este registro de 'clientes'."));
        }
    }

    void misuseGivesEngineErrors() {
        TempDatabase file;
        auto db = file.open();
        // An unknown name and ClientesPendientes both give kObjectNotFound from openRecordset.
        QCOMPARE(errorOf([&] { db->openRecordset("clientela"); }), engine::err::kObjectNotFound);
        QCOMPARE(errorOf([&] { db->openRecordset("ClientesPendientes"); }), engine::err::kObjectNotFound);
        auto rs = db->openRecordset("clientes");
        // The table is empty, so reading a field and moving to the last row both find no current
        // record.
        QCOMPARE(errorOf([&] { rs->field("Nombre"); }), engine::err::kNoCurrentRecord);
        QCOMPARE(errorOf([&] { rs->moveLast(); }), engine::err::kNoCurrentRecord);
        // Assigning or updating before addNew is refused with kNoEditInProgress.
        QCOMPARE(errorOf([&] { rs->setField("Nombre", "x"); }), engine::err::kNoEditInProgress);
        QCOMPARE(errorOf([&] { rs->update(); }), engine::err::kNoEditInProgress);
        rs->addNew();
        // An unknown column is refused with kFieldNotFound once an edit is in progress.
        QCOMPARE(errorOf([&] { rs->setField("Apodo", "x"); }), engine::err::kFieldNotFound);
        rs->close();
        // A closed record set refuses further use, and the pending new row was never stored.
        QCOMPARE(errorOf([&] { rs->addNew(); }), engine::err::kObjectClosed);
        QCOMPARE(file.count("clientes"), 0);
    }

    // A row the database refuses is not stored, and the record set stays usable.
    void refusedRowStoresNothing() {
        TempDatabase file;
        auto db = file.open();
        auto rs = db->openRecordset("propiedades");
        rs->addNew();
        // "42" is a valid number, so setField accepts it; the missing client is refused only when
        // update runs, with kConstraint.
        rs->setField("NumeroCliente", "42"); // no such client
        rs->setField("Calle", "Mayor");
        QCOMPARE(errorOf([&] { rs->update(); }), engine::err::kConstraint);
        QCOMPARE(file.count("propiedades"), 0);
        // With client 1 now present, the same record set takes a new row, so the refused update
        // left it usable; Calle may stay empty.
        file.exec("INSERT INTO clientes (Nombre) VALUES ('Ana')");
        rs->addNew();
        rs->setField("NumeroCliente", "1");
        rs->update();
        QCOMPARE(file.count("propiedades"), 1);
    }

    // close with an addNew pending discards the row; the inner scope also releases the connection
    // before the count.
    void closeDropsTheNewRow() {
        TempDatabase file;
        {
            auto db = file.open();
            auto rs = db->openRecordset("clientes");
            rs->addNew();
            rs->setField("Nombre", "sin guardar");
            rs->close();
        }
        QCOMPARE(file.count("clientes"), 0);
    }

    // Transactions nest: a Transaction destroyed without commit undoes only its own writes.
    void transactionRollsBackUnlessCommitted() {
        TempDatabase file;
        auto db = file.open();
        {
            engine::Transaction outer(*db);
            auto rs = db->openRecordset("clientes");
            rs->addNew();
            rs->setField("Nombre", "a");
            // This update joins the outer transaction, so it lasts only if outer commits.
            rs->update(); // a savepoint inside the outer transaction
            {
                // inner is destroyed uncommitted, undoing 'b' while 'a' stays within outer.
                engine::Transaction inner(*db);
                db->connection().execute(portable("INSERT INTO clientes (Nombre) VALUES ('b')"));
            } // inner undone, outer kept
            // Committing outer keeps 'a', so one client remains.
            outer.commit();
        }
        QCOMPARE(file.count("clientes"), 1);
        {
            // Never committed: 'c' is undone when the scope ends, the count stays 1, and no
            // transaction is left open.
            engine::Transaction transaction(*db);
            db->connection().execute(portable("INSERT INTO clientes (Nombre) VALUES ('c')"));
        }
        QCOMPARE(file.count("clientes"), 1);
        QVERIFY(!db->inTransaction());
    }

    // Opening a file that is not a usable agency database is a clear error and changes nothing on disk.
    void openRefuses_data() {
        // kind chooses what lies at the path before the open; error is the number the open must
        // fail with.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("missing") << "missing" << engine::err::kFileNotFound;
        QTest::newRow("random bytes") << "random" << engine::err::kNotADatabase;
        QTest::newRow("empty file") << "empty" << engine::err::kNotADatabase;
        QTest::newRow("folder") << "folder" << engine::err::kNotADatabase;
        QTest::newRow("another program's database") << "foreign" << engine::err::kNotADatabase;
        QTest::newRow("other schema version") << "version" << engine::err::kWrongVersion;
    }
    void openRefuses() {
        QFETCH(QString, kind);
        QFETCH(int, error);
        SKIP_ON_SERVER();
        QTemporaryDir dir;
        // The file name must appear in the error text, checked after the open.
        const std::string path = dir.filePath("bd1.mdb").toStdString();
        if (kind == "random") {
            // 4096 copies of one byte: a file of the right size that is not a database.
            std::ofstream(path, std::ios::binary) << std::string(4096, '\x5a');
        } else if (kind == "empty") {
            std::ofstream(path, std::ios::binary).flush();
        } else if (kind == "folder") {
            // A folder at the database's path is refused as not a database.
            std::filesystem::create_directory(path);
        } else if (kind == "foreign" || kind == "version") {
            // A real agency database is made first and then changed through plain SQLite:
            // application_id marks it as another program's, user_version as another schema
            // version.
            data::createDatabase(path);
            sqlite3 *raw = nullptr;
            sqlite3_open(path.c_str(), &raw);
            sqlite3_exec(raw, kind == "foreign" ? "PRAGMA application_id = 7" : "PRAGMA user_version = 99",
                         nullptr, nullptr, nullptr);
            sqlite3_close(raw);
        }
        // The size before the open, 0 for a missing path or a folder, shows afterwards that the
        // refused open wrote nothing.
        const auto before = std::filesystem::exists(path) && std::filesystem::is_regular_file(path)
                                ? std::filesystem::file_size(path)
                                : 0;
        QString text;
        try {
            engine::Database::open(path);
            QFAIL("opened");
        } catch (const engine::EngineError &e) {
            QCOMPARE(e.number(), error);
            text = QString::fromStdString(e.text());
        }
        QVERIFY2(text.contains("bd1.mdb"), qPrintable(text)); // names the file
        // A missing file must not be created by the attempt.
        if (kind == "missing")
            QVERIFY(!std::filesystem::exists(path)); // never created
        else if (std::filesystem::is_regular_file(path))
            QCOMPARE(std::filesystem::file_size(path), before);
    }

    // Another program holding the file exclusively: the open waits out the busy timeout, then fails clearly.
    void lockedFileIsAClearError() {
        SKIP_ON_SERVER();
        TempDatabase file;
        sqlite3 *holder = nullptr;
        QCOMPARE(sqlite3_open(file.pathStd().c_str(), &holder), SQLITE_OK);
        // EXCLUSIVE locking mode with an exclusive transaction keeps the lock held, so another
        // connection cannot even read the file.
        QCOMPARE(sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);
        QCOMPARE(errorOf([&] { engine::Database::open(file.pathStd()); }), engine::err::kLocked);
        // Once the holder lets go, the same open succeeds, so the earlier failure came from the
        // lock alone.
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        QCOMPARE(errorOf([&] { engine::Database::open(file.pathStd()); }), 0);
    }

    // "bd1" from code and "bd1.mdb" from the data bars reach the same file.
    void locationRule() {
        SKIP_ON_SERVER();
        TempDatabase file;
        // Names without a folder resolve against the working directory, so it moves to the
        // database's folder and is restored before the second half.
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(file.dir().toStdString());
        engine::DBEngine engine;
        const std::string expected = std::filesystem::path(file.pathStd()).lexically_normal().string();
        // resolve adds ".mdb" when it is missing and finds the file whatever the case of the name:
        // "bd1", "bd1.mdb" and "BD1" give the same path.
        QCOMPARE(engine.resolve("bd1"), expected);
        QCOMPARE(engine.resolve("bd1.mdb"), expected);
        QCOMPARE(engine.resolve("BD1"), expected);
        QCOMPARE(errorOf([&] { engine.openDatabase("bd1"); }), 0);
        std::filesystem::current_path(previous);

        QTemporaryDir elsewhere;
        // Once a location is set, both forms of the name resolve to it instead of the working
        // directory.
        engine.setLocation(elsewhere.filePath("proyecto/bd1.mdb").toStdString());
        QCOMPARE(engine.resolve("bd1"), elsewhere.filePath("proyecto/bd1.mdb").toStdString());
        QCOMPARE(engine.resolve("bd1.mdb"), elsewhere.filePath("proyecto/bd1.mdb").toStdString());
        // The proyecto folder does not exist, so the open fails with kFileNotFound and creates
        // nothing.
        QCOMPARE(errorOf([&] { engine.openDatabase("bd1"); }), engine::err::kFileNotFound);
        QVERIFY(!std::filesystem::exists(elsewhere.filePath("proyecto/bd1.mdb").toStdString()));
    }

    // Several processes store clients at once: every write waits its turn, none fails with "locked",
    // and every client gets its own number.
    void severalWritersAtOnce() {
        TempDatabase file;
        // The writer program is looked up under the build directory named by an environment
        // variable.
        const QString writer = QString::fromLocal8Bit(qgetenv("BREZO_BUILD_DIR")) + "/tests/engine_writer";
        QVERIFY2(QFileInfo::exists(writer), qPrintable(writer));
        constexpr int kWriters = 4;
        constexpr int kEach = 60;
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < kWriters; ++i) {
            auto process = std::make_unique<QProcess>();
            // Each writer gets the file, how many clients to store and its own name prefix, w0- to
            // w3-.
            process->start(writer, {file.path(), QString::number(kEach), QStringLiteral("w%1-").arg(i)});
            QVERIFY(process->waitForStarted());
            // Each writer's first output is taken as ready; only after all four are running does
            // "go" release them together, so their writes overlap.
            QVERIFY(process->waitForReadyRead(10000));
            processes.push_back(std::move(process));
        }
        for (auto &process : processes)
            process->write("go\n");
        // This process writes too, through its own connection, while they run.
        auto db = file.open();
        // A new record set for each client, so this connection's writes interleave with the
        // writers'.
        for (int i = 0; i < kEach; ++i) {
            auto rs = db->openRecordset("clientes");
            rs->addNew();
            rs->setField("Nombre", "local" + std::to_string(i));
            rs->update();
        }
        for (auto &process : processes) {
            // Each writer has up to two minutes; on a non-zero exit its error output is shown.
            QVERIFY(process->waitForFinished(120000));
            QVERIFY2(process->exitCode() == 0, process->readAllStandardError().constData());
        }
        // Four writers and this process store 60 each: 5 × 60 = 300 clients, all with distinct
        // numbers.
        QCOMPARE(file.count("clientes"), (kWriters + 1) * kEach);
        QCOMPARE(file.scalar("SELECT count(DISTINCT NumeroCliente) FROM clientes"),
                 whole((kWriters + 1) * kEach));
        // Each property carries the number of the client its writer stored with it.
        QCOMPARE(file.scalar("SELECT count(*) FROM propiedades JOIN clientes USING (NumeroCliente) "
                             "WHERE propiedades.Calle = clientes.Nombre"),
                 whole(kWriters * kEach));
    }
};

QTEST_GUILESS_MAIN(TestEngineRecordset)
#include "test_engine_recordset.moc"
