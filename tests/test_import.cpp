// Importing clients with their properties from a spreadsheet: the csv and xlsx readers, the columns
// guessed from the headers, each row checked by the intake's rules and stored by its store (on a file
// and on a server), a file that is no spreadsheet, 100,000 rows, and an import killed and resumed.
#include <signal.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <thread>

#include <minizip/zip.h>

#include "data/queues.h"
#include "engine/database.h"
#include "engine/text/value_text.h"
#include "import/client_import.h"
#include "import/column_mapping.h"
#include "import/import_form.h"
#include "import/import_report.h"
#include "intake/client_intake_form.h"
#include "sheets/csv_reader.h"
#include "sheets/read_sheet.h"
#include "support/forms_fixture.h"
#include "support/program_run.h"
#include "support/temp_database.h"

using importer::RowOutcome;

namespace {

// The intake window's labels in its on-screen order: the header of the sample file.
const QByteArray kHeader = "Tipo;Nombre;Primer Apellido;Segundo Apellido;N.I.F.;Edad;Teléfono;Código Postal;"
                           "Calle;Número;Ciudad;Tipo;Tasación;Teléfono;Código Postal;Calle;Número;Ciudad;"
                           "Provincia\n";

// A seller's row named `name` (NIF, street and appraisal may be given).
QByteArray sellerRow(const QByteArray &name, const QByteArray &nif = "12345678Z",
                     const QByteArray &age = "40", const QByteArray &appraisal = "150.000",
                     const QByteArray &street = "Calle Mayor") {
    // Builds 19 fields, one for each label in kHeader: the client's eleven (type "vendedor"
    // through city) and then the property's eight (type "piso" through province). The tests can
    // then count columns, for example column 5 is the NIF and column 13 the appraisal.
    return "vendedor;" + name + ";García;Pérez;" + nif + ";" + age + ";612345678;28001;" + street +
           ";3;Madrid;piso;" + appraisal + ";915550101;28001;" + street + ";3;Madrid;Madrid\n";
}

// The cells of each row joined by '|', a problem after " !! ".
QStringList rowsOf(const sheets::Sheet &sheet) {
    QStringList rows;
    // Keeps the reader's row order, so an expected list compares line by line, including the rows
    // that carry a problem.
    for (const sheets::SheetRow &row : sheet.rows) {
        QStringList cells;
        for (const std::string &cell : row.cells)
            cells << QString::fromStdString(cell);
        // Padding is visible here. A row cut short to ["1","2",""] joins as "1|2|". A row whose
        // reader kept only two cells would join as "1|2" instead.
        rows << cells.join(QLatin1Char('|')) +
                    (row.problem.empty() ? QString()
                                         : QStringLiteral(" !! ") + QString::fromStdString(row.problem));
    }
    return rows;
}

// Gives the header names in file order, so the expected lists compare position by position.
QStringList headerOf(const sheets::Sheet &sheet) {
    QStringList header;
    for (const std::string &name : sheet.header)
        header << QString::fromStdString(name);
    return header;
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    // Opened WriteOnly, so an existing file is truncated. importWindow relies on this when it
    // rewrites the report in place.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A zip of the given members, as an xlsx is.
void writeZip(const QString &path, const QList<QPair<QByteArray, QByteArray>> &members) {
    // APPEND_STATUS_CREATE starts a new archive, so each call writes exactly the listed members
    // and nothing else.
    zipFile zip = zipOpen64(path.toLocal8Bit().constData(), APPEND_STATUS_CREATE);
    QVERIFY(zip);
    // Each member is deflated under its own name. The reader has to find parts by these paths,
    // such as "xl/workbook.xml".
    for (const auto &[name, content] : members) {
        QCOMPARE(zipOpenNewFileInZip64(zip, name.constData(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                       Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0),
                 ZIP_OK);
        QCOMPARE(zipWriteInFileInZip(zip, content.constData(), unsigned(content.size())), ZIP_OK);
        QCOMPARE(zipCloseFileInZip(zip), ZIP_OK);
    }
    QCOMPARE(zipClose(zip, nullptr), ZIP_OK);
}

// The only sheet is reached through r:id "rId7". kRelations maps that id to "worksheets/hoja.xml",
// so the reader must follow the relation to find the worksheet.
const QByteArray kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Clientes" sheetId="1" r:id="rId7"/></sheets></workbook>)";
const QByteArray kRelations =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/hoja.xml"/></Relationships>)";
// Style 1 is a date by a format of its own, style 2 by Excel's built-in 14.
const QByteArray kStyles =
    R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="dd/mm/yyyy;@"/></numFmts><cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs><cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="14"/></cellXfs></styleSheet>)";
// Entry 2 is split across two rich-text runs and carries a phonetic (rPh) run. The expected "Peña;
// \"Ruiz\"" shows that the runs are joined and the phonetic text is dropped.
const QByteArray kSharedStrings =
    R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>Nombre</t></si><si><t>Edad</t></si><si><r><t>Pe</t></r><r><t>ña; "Ruiz"</t></r><rPh><t>ペ</t></rPh></si></sst>)";
// Row 2 is absent. A3 and D4 show other kinds of gap: C3 and C4 are dates through styles 1 and 2,
// D3 is a boolean, B5 a large float, and D5 an error value. A4 in row 4 and A5/C5 in row 5 are
// missing cells.
const QByteArray kSheet =
    R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
    R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t>Alta</t></is></c><c r="D1" t="inlineStr"><is><t>Sí/No</t></is></c></row>)"
    R"(<row r="3"><c r="A3" t="s"><v>2</v></c><c r="B3"><v>41</v></c><c r="C3" s="1"><v>45358</v></c><c r="D3" t="b"><v>1</v></c></row>)"
    R"(<row r="4"><c r="A4" t="str"><v>Ana</v></c><c r="B4"><v>1234.5</v></c><c r="C4" s="2"><v>1</v></c></row>)"
    R"(<row r="5"><c r="B5"><v>1.5E+20</v></c><c r="D5" t="e"><v>#N/A</v></c></row>)"
    R"(</sheetData></worksheet>)";

// Each test gets a fresh temporary database and directory, so outcomes such as "cliente 1" and the
// row counts never depend on an earlier test.
struct Fixture {
    TempDatabase db;
    QTemporaryDir dir;
    QString file(const QString &name) const { return dir.filePath(name); }
};

// Imports `bytes` as a csv into `db`, on a connection of its own.
importer::ImportOutcome importBytes(const TempDatabase &db, const QString &path, const QByteArray &bytes) {
    // Writing a real file makes the path go through readSheet's format detection, not straight
    // into readCsv.
    writeFile(path, bytes);
    const sheets::Sheet sheet = sheets::readSheet(path.toStdString());
    auto connection = db.open();
    // The mapping comes only from guessMapping on the file's own header, so these tests exercise
    // the guess, not a remembered choice.
    return importer::importRows(*connection, sheet, importer::guessMapping(sheet.header));
}

// Each queue's kept length equals its view's rows.
void checkQueueLengths(const TempDatabase &db) {
    for (const data::Queue &queue : data::kQueues) {
        // Reads the kept count for one view from "recuentos". It is compared as text, because the
        // scalar is an engine::Value and count() is an integer.
        const engine::Value kept =
            db.scalar(std::string("SELECT filas FROM recuentos WHERE vista = '") + queue.view + "'");
        QCOMPARE(engine::valueText(kept), std::to_string(db.count(queue.view)));
    }
}

// The import window over the test's database and a settings file of its own.
struct ImportFormHolder {
    // The form is built on the DBEngine singleton, so a test must point that singleton at its own
    // database before it builds the form.
    ImportFormHolder(toolkit::Runtime &runtime, const QString &settings)
        : form(runtime, engine::DBEngine::instance(), settings) {}
    importer::ImportForm form;
};

} // namespace

class TestImport : public QObject {
    Q_OBJECT

public:
    // 100,000 rows on a server through the intake's store (two rows and a savepoint each, round trips
    // to the server) may take longer than QtTest's five minutes on a busy machine.
    TestImport() {
        // An existing setting in the environment is left alone. The value is in milliseconds, a
        // little under ten minutes.
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "580000");
    }

private slots:
    void csvReading_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("rows");
        const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        // The byte order mark must be dropped, or the first header name would not equal "a".
        QTest::newRow("utf-8 with a byte order mark, ;") << QByteArray("\xEF\xBB\xBF"
                                                                       "a;b;c\n1;Peña;3\n")
                                                         << abc << QStringList{QStringLiteral("1|Peña|3")};
        QTest::newRow("utf-8, commas")
            << QByteArray("a,b,c\n1,\"2,5\",3\n") << abc << QStringList{QStringLiteral("1|2,5|3")};
        // "2;x" stays one cell, so in this input the tab is the separator and the semicolon is
        // just text.
        QTest::newRow("tabs") << QByteArray("a\tb\tc\r\n1\t2;x\t3\r\n") << abc
                              << QStringList{QStringLiteral("1|2;x|3")};
        // The bytes are not valid UTF-8. The expected row shows them read as windows-1252, where
        // 0x80 and 0x93/0x94 give the euro sign and curly quotes.
        QTest::newRow("windows-1252") << QByteArray("a;b;c\nPe\xF1"
                                                    "a;\x80;\x93"
                                                    "x\x94\n")
                                      << abc << QStringList{QStringLiteral("Peña|€|“x”")};
        // A doubled quote stands for one quote. Inside quotes the separator and CRLF stay part of
        // the cell, so this input has two data rows, not three.
        QTest::newRow("quotes, separators and line ends inside quotes")
            << QByteArray("a;b;c\n\"di \"\"hola\"\"\";\"x;y\";\"dos\r\nlíneas\"\n4;5;6\n") << abc
            << QStringList{QStringLiteral("di \"hola\"|x;y|dos\r\nlíneas"), QStringLiteral("4|5|6")};
        // Blank lines are skipped, including the one before the header. A last line without a line
        // end still counts as a row.
        QTest::newRow("blank lines and a last line without its end")
            << QByteArray("\na;b;c\n\n1;2;3\n\n4;5;6") << abc
            << QStringList{QStringLiteral("1|2|3"), QStringLiteral("4|5|6")};
        // One trailing separator does not add a fourth empty cell and does not raise a problem.
        QTest::newRow("a separator at the end of the line")
            << QByteArray("a;b;c\n1;2;3;\n") << abc << QStringList{QStringLiteral("1|2|3")};
        // A short row is kept, padded to the header's width and flagged. The next row is read
        // normally.
        QTest::newRow("a row with a field too few")
            << QByteArray("a;b;c\n1;2\n4;5;6\n") << abc
            << QStringList{QStringLiteral("1|2| !! La fila tiene 2 columnas y la cabecera 3."),
                           QStringLiteral("4|5|6")};
        // The cut is told apart from an ordinary short row only because it is the last line with
        // no line end.
        QTest::newRow("half-written last line")
            << QByteArray("a;b;c\n1;2;3\n4;Ma") << abc
            << QStringList{
                   QStringLiteral("1|2|3"),
                   QStringLiteral("4|Ma| !! La última línea está cortada: tiene 2 de las 3 columnas (el "
                                  "archivo parece incompleto).")};
        // An opening quote that never closes at end of file gets its own message. The text read so
        // far is kept as the cell.
        QTest::newRow("half-written last line inside quotes")
            << QByteArray("a;b;c\n1;2;3\n4;5;\"Calle") << abc
            << QStringList{
                   QStringLiteral("1|2|3"),
                   QStringLiteral("4|5|Calle !! La última línea está cortada: se abren comillas que no se "
                                  "cierran (el archivo parece incompleto).")};
    }
    void csvReading() {
        QFETCH(QByteArray, bytes);
        // readCsv takes the bytes directly. The explicit size matters because the test data may
        // hold bytes that are not text.
        const sheets::Sheet sheet =
            sheets::readCsv(std::string_view(bytes.constData(), size_t(bytes.size())));
        QTEST(headerOf(sheet), "header");
        QTEST(rowsOf(sheet), "rows");
    }

    void xlsxReading() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clientes.xlsx"));
        writeZip(path, {{"xl/workbook.xml", kWorkbook},
                        {"xl/_rels/workbook.xml.rels", kRelations},
                        {"xl/styles.xml", kStyles},
                        {"xl/sharedStrings.xml", kSharedStrings},
                        {"xl/worksheets/hoja.xml", kSheet}});
        // The ".xlsx" name is not enough to prove the format. The zip content is what the reader
        // must parse.
        const sheets::Sheet sheet = sheets::readSheet(path.toStdString());
        // Header cells mix shared strings (A1, B1) and inline strings (C1, D1).
        QCOMPARE(headerOf(sheet), (QStringList{QStringLiteral("Nombre"), QStringLiteral("Edad"),
                                               QStringLiteral("Alta"), QStringLiteral("Sí/No")}));
        // 45358 is 2024-03-07; day 1 of the 1900 count is 1900-01-01.
        QCOMPARE(rowsOf(sheet),
                 (QStringList{QStringLiteral("Peña; \"Ruiz\"|41|2024-03-07|VERDADERO"),
                              QStringLiteral("Ana|1234,5|1900-01-01|"), QStringLiteral("|1,5e+20||#N/A")}));
        // The line number follows the row's r attribute (3), not its position among data rows. Row
        // 2 is absent from the sheet.
        QCOMPARE(sheet.rows.front().line, 3);
    }

    void notASpreadsheet_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // The explicit lengths keep the embedded zero bytes. Without them the QByteArray
        // constructor would stop at the first NUL.
        QTest::newRow("a picture") << QStringLiteral("foto.csv")
                                   << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                   << QStringLiteral("El archivo no es una hoja de cálculo (CSV o XLSX).");
        // The readers judge the content, not the name. "foto.csv" is refused for its bytes, and
        // each known foreign format gets its own advice.
        QTest::newRow("an old Excel book")
            << QStringLiteral("viejo.xls") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10)
            << QStringLiteral("El archivo es un libro de Excel antiguo (.xls): "
                              "guárdelo como .xlsx o como CSV.");
        QTest::newRow("utf-16 text")
            << QStringLiteral("unicode.txt") << QByteArray("\xFF\xFEN\0o\0", 6)
            << QStringLiteral("El archivo es texto UTF-16: guárdelo como CSV UTF-8 o como .xlsx.");
        // An empty file is refused because there is no header, not accepted as a sheet with no
        // rows.
        QTest::newRow("an empty file")
            << QStringLiteral("vacio.csv") << QByteArray()
            << QStringLiteral("El archivo no tiene ninguna fila: le falta la cabecera "
                              "con los nombres de las columnas.");
        QTest::newRow("a zip cut short")
            << QStringLiteral("cortado.xlsx") << QByteArray("PK\x03\x04\x14\0\0\0", 8)
            << QStringLiteral("El archivo XLSX está dañado o incompleto: no se puede leer.");
    }
    void notASpreadsheet() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        writeFile(dir.filePath(name), bytes);
        // readSheet must throw ReadError. Returning any sheet at all is a failure.
        try {
            sheets::readSheet(dir.filePath(name).toStdString());
            QFAIL("read as a spreadsheet");
        } catch (const sheets::ReadError &e) {
            // The exact Spanish message is compared, since these texts are what the user sees.
            QTEST(QString::fromUtf8(e.what()), "message");
        }
    }

    void zipWithoutWorkbook() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fotos.xlsx"));
        // This is a well-formed zip, but it has no workbook part. Being a zip is not enough to
        // pass as an xlsx.
        writeZip(path, {{"foto.txt", "nada"}});
        QVERIFY_THROWS_EXCEPTION(sheets::ReadError, sheets::readSheet(path.toStdString()));
    }

    void mappingGuess_data() {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("fields");
        // Labels that repeat (Tipo, Teléfono, Código Postal, Calle, Número, Ciudad) map to the
        // client's field the first time and to the property's field the second time.
        QTest::newRow("the intake's labels") << QString::fromUtf8(kHeader.trimmed()).split(QLatin1Char(';'))
                                             << QStringList{"Tipo (cliente)",
                                                            "Nombre (cliente)",
                                                            "Primer Apellido (cliente)",
                                                            "Segundo Apellido (cliente)",
                                                            "N.I.F. (cliente)",
                                                            "Edad (cliente)",
                                                            "Teléfono (cliente)",
                                                            "Código Postal (cliente)",
                                                            "Calle (cliente)",
                                                            "Número (cliente)",
                                                            "Ciudad (cliente)",
                                                            "Tipo (propiedad)",
                                                            "Tasación (propiedad)",
                                                            "Teléfono (propiedad)",
                                                            "Código Postal (propiedad)",
                                                            "Calle (propiedad)",
                                                            "Número (propiedad)",
                                                            "Ciudad (propiedad)",
                                                            "Provincia (propiedad)"};
        // The expectations show several rules. "Calle de la propiedad" goes to the property while
        // a bare "calle" goes to the client. "NumeroCliente" is never mapped. "nif" gets nothing
        // because "DNI" already took N.I.F., so each field goes to at most one column, the first
        // one that claims it.
        QTest::newRow("other names, whose field it is, the counters left out")
            << QStringList{"NumeroCliente",
                           "DNI",
                           "Calle de la propiedad",
                           "calle",
                           "TipoPropiedad",
                           "TIPO",
                           "CP",
                           "Localidad",
                           "Observaciones",
                           "nif"}
            << QStringList{"",
                           "N.I.F. (cliente)",
                           "Calle (propiedad)",
                           "Calle (cliente)",
                           "Tipo (propiedad)",
                           "Tipo (cliente)",
                           "Código Postal (cliente)",
                           "Ciudad (cliente)",
                           "",
                           ""};
    }
    void mappingGuess() {
        QFETCH(QStringList, header);
        std::vector<std::string> names;
        for (const QString &name : header)
            names.push_back(name.toStdString());
        QStringList fields;
        for (const auto &field : importer::guessMapping(names))
            fields << (field ? QString::fromStdString(importer::fieldTitle(*field)) : QString());
        QTEST(fields, "fields");
    }

    // A choice the user made for a header wins over the guess the next time.
    void mappingRemembered() {
        QTemporaryDir dir;
        // An INI file inside the temporary directory keeps this test's remembered choices out of
        // the user's real settings.
        QSettings settings(dir.filePath(QStringLiteral("brezo.conf")), QSettings::IniFormat);
        const std::vector<std::string> header{"Nombre", "Apodo", "N.I.F."};
        importer::ColumnMapping chosen = importer::guessMapping(header);
        // The guess maps Nombre and N.I.F. but not Apodo. That is the starting point the user's
        // choice overrides.
        QVERIFY(chosen[0] && !chosen[1] && chosen[2]);
        chosen[1] = chosen[0]; // the nickname as the name
        // Clearing columns 0 and 2 is also remembered. An explicit "none" must win over the guess
        // that would map them again.
        chosen[0].reset();
        chosen[2].reset();
        importer::rememberMapping(settings, header, chosen);
        QCOMPARE(importer::rememberedMapping(settings, header), chosen);
        // A header made only of "Apodo" gets back the field chosen for it. Choices are therefore
        // remembered per header name, not per whole header.
        QCOMPARE(importer::rememberedMapping(settings, {"Apodo"}), importer::ColumnMapping{chosen[1]});
    }

    void importRows_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<int>("stored");
        // The two rows use different NIFs, so the second is not taken as a repeat of the first.
        QTest::newRow("good rows") << kHeader + sellerRow("Ana") + sellerRow("Luis", "23456789D")
                                   << QStringList{"Importada (cliente 1)", "Importada (cliente 2)"} << 2;
        // Only the bad row is refused. The good one that follows still goes in, and it gets client
        // number 1 because the refused row stored nothing.
        QTest::newRow("a text too long") << kHeader + sellerRow("Ana", "123456789Z") + sellerRow("Luis")
                                         << QStringList{"Rechazada: «N.I.F.» (columna 5): El valor "
                                                        "'123456789Z' es demasiado largo para el campo "
                                                        "'NIF' (admite 9 caracteres como máximo).",
                                                        "Importada (cliente 1)"}
                                         << 1;
        // "cuarenta" is refused, while "150.000" in the same row would pass. The dot is read only
        // as a thousands separator.
        QTest::newRow("not a number")
            << kHeader + sellerRow("Ana", "1", "cuarenta")
            << QStringList{"Rechazada: «Edad» (columna 6): El valor 'cuarenta' no es un número válido para "
                           "el campo "
                           "'Edad': los decimales van tras la coma y los miles pueden separarse con puntos "
                           "(150.000 o 1.234,5)."}
            << 0;
        // "1234.567" could be a decimal or thousands, so it is refused. The 26-character street is
        // reported twice, at column 9 and at column 16, and all problems in a row come in column
        // order in one message.
        QTest::newRow("a number read two ways, and a street too long")
            << kHeader + sellerRow("Ana", "1", "40", "1234.567", "Avenida de la Constitución")
            << QStringList{"Rechazada: «Calle» (columna 9): El valor 'Avenida de la Constitución' es "
                           "demasiado largo "
                           "para el campo 'Calle' (admite 20 caracteres como máximo). «Tasación» (columna "
                           "13): El "
                           "valor '1234.567' no es un número válido para el campo 'Tasacion': los decimales "
                           "van tras "
                           "la coma y los miles pueden separarse con puntos (150.000 o 1.234,5). «Calle» "
                           "(columna "
                           "16): El valor 'Avenida de la Constitución' es demasiado largo para el campo "
                           "'Calle' "
                           "(admite 20 caracteres como máximo)."}
            << 0;
        // "1234567890123456,5" has 17 digits against a limit of 15, so it is refused rather than
        // rounded.
        QTest::newRow("too many digits")
            << kHeader + sellerRow("Ana", "1", "40", "1234567890123456,5")
            << QStringList{"Rechazada: «Tasación» (columna 13): El valor '1234567890123456,5' tiene más "
                           "cifras de las "
                           "que el campo 'Tasacion' guarda exactamente (15 como máximo)."}
            << 0;
        // The first row becomes 20 fields through ";x". The 18 semicolons make a row of 19 empty
        // fields, which is refused as empty rather than stored blank.
        QTest::newRow("a row with a column too many and an empty one")
            << kHeader + sellerRow("Ana").replace("\n", ";x\n") + QByteArray(18, ';') + "\n" +
                   sellerRow("Luis")
            << QStringList{"Rechazada: La fila tiene 20 columnas y la cabecera 19.",
                           "Rechazada: La fila no tiene ningún dato en las columnas que se importan.",
                           "Importada (cliente 1)"}
            << 1;
        QTest::newRow("the same client and property twice")
            << kHeader + sellerRow("Ana") + sellerRow("Ana", "12345678Z", "41", "160.000")
            << QStringList{"Importada (cliente 1)",
                           "No importada: Repite la fila 2: no se importa dos veces."}
            << 1;
        // left(40) cuts "Luis"'s row, counting bytes in UTF-8, right after the first digit of the
        // age. That leaves vendedor, Luis, García, Pérez, 12345678Z and "4", which is 6 of 19
        // columns.
        QTest::newRow("half-written last line")
            << kHeader + sellerRow("Ana") + sellerRow("Luis").left(40)
            << QStringList{"Importada (cliente 1)",
                           "Rechazada: La última línea está cortada: tiene 6 de las 19 columnas (el archivo "
                           "parece incompleto)."}
            << 1;
        // This header has only three known columns. A row that fills just name, surname and city
        // is still stored with a property.
        QTest::newRow("windows-1252") << QByteArray("Nombre;Primer Apellido;Ciudad\nIñaki;Peña;Cádiz\n")
                                      << QStringList{"Importada (cliente 1)"} << 1;
    }
    void importRows() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, outcomes);
        QFETCH(int, stored);
        Fixture f;
        // The test data is written as UTF-8 source. Converting it to Latin-1 turns ñ and á into
        // single bytes, which makes the file windows-1252 text.
        if (QByteArray(QTest::currentDataTag()) == "windows-1252")
            bytes = QString::fromUtf8(bytes).toLatin1();
        const importer::ImportOutcome outcome =
            importBytes(f.db, f.file(QStringLiteral("clientes.csv")), bytes);
        QStringList texts;
        for (const importer::RowResult &row : outcome.rows)
            texts << QString::fromStdString(importer::outcomeText(row));
        QCOMPARE(texts, outcomes);
        QCOMPARE(outcome.stored, stored);
        // Both tables must equal "stored": a client is never kept without its property, and the
        // reverse.
        QCOMPARE(f.db.count("clientes"), stored);
        QCOMPARE(f.db.count("propiedades"), stored);
        // The count must be 0. Every client row has a property with its NumeroCliente.
        QCOMPARE(f.db.scalar("SELECT count(*) FROM clientes c WHERE NOT EXISTS (SELECT 1 FROM propiedades p "
                             "WHERE p.\"NumeroCliente\" = c.\"NumeroCliente\")"),
                 engine::Value(std::int64_t{0}));
        checkQueueLengths(f.db);
        // The read-back proves the single bytes were decoded to the right letters, not just
        // stored.
        if (QByteArray(QTest::currentDataTag()) == "windows-1252")
            QCOMPARE(
                f.db.scalar(
                    "SELECT \"Nombre\" || ' ' || \"PrimerApellido\" || ' ' || \"Localidad\" FROM clientes"),
                engine::Value(std::string("Iñaki Peña Cádiz")));
    }

    // What the intake stores from its boxes, the import stores from the cells: every column of both rows.
    void storesWhatTheIntakeStores() {
        Fixture f;
        importBytes(f.db, f.file(QStringLiteral("a.csv")), kHeader + sellerRow("Ana"));
        // Only "vendedor" is expected, so the row's client-type column arrives as text.
        QCOMPARE(f.db.scalar("SELECT " + TempDatabase::joined("coalesce(CAST(\"TipoCliente\" AS TEXT),'')") +
                             " FROM clientes"),
                 engine::Value(std::string("vendedor")));
        const std::string property =
            "SELECT \"TipoPropiedad\" || '|' || CAST(\"Tasacion\" AS TEXT) || '|' || "
            "\"Telefono\" || '|' || \"CodigoPostal\" || '|' || \"Calle\" || '|' || "
            "\"Numero\" || '|' || \"Localidad\" || '|' || \"Provincia\" FROM propiedades";
        // The appraisal "150.000" comes back as 150000, so the dot was taken as a thousands
        // separator. Each of the property's eight columns comes from its own cell.
        QCOMPARE(QString::fromStdString(engine::valueText(f.db.scalar(property))),
                 QStringLiteral("piso|150000|915550101|28001|Calle Mayor|3|Madrid|Madrid"));
        const std::string client =
            "SELECT \"Nombre\" || '|' || \"PrimerApellido\" || '|' || \"SegundoApellido\" || "
            "'|' || \"NIF\" || '|' || CAST(\"Edad\" AS TEXT) || '|' || \"Telefono\" || '|' || "
            "\"CodigoPostal\" || '|' || \"Calle\" || '|' || \"Numero\" || '|' || "
            "\"Localidad\" FROM clientes";
        QCOMPARE(QString::fromStdString(engine::valueText(f.db.scalar(client))),
                 QStringLiteral("Ana|García|Pérez|12345678Z|40|612345678|28001|Calle Mayor|3|Madrid"));
    }

    // The sample of the manual goes in as it is, and a second import of it stores nothing.
    void sampleFile() {
        Fixture f;
        // BREZO_SOURCE_DIR must point at the source tree. If it is unset, the open fails and the
        // path is shown.
        const QString sample =
            qEnvironmentVariable("BREZO_SOURCE_DIR") + QStringLiteral("/docs/ejemplo-importacion.csv");
        QFile file(sample);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(sample));
        const QByteArray bytes = file.readAll();
        const importer::ImportOutcome first = importBytes(f.db, f.file(QStringLiteral("ejemplo.csv")), bytes);
        // Every row of the sample must go in. None may be refused or counted as a repeat.
        QCOMPARE(first.stored, qsizetype(first.rows.size()));
        QVERIFY(first.stored >= 3);
        // The same bytes are imported a second time into the same database. Every row is then
        // reported as already stored, and the client count does not change.
        const importer::ImportOutcome again = importBytes(f.db, f.file(QStringLiteral("ejemplo.csv")), bytes);
        QCOMPARE(again.stored, 0);
        QCOMPARE(again.alreadyStored, first.stored);
        QCOMPARE(f.db.count("clientes"), first.stored);
    }

    void hundredThousandRows() {
        Fixture f;
        constexpr int kRows = 100000;
        QByteArray bytes = kHeader;
        // This reserves room for the whole file up front, about 140 bytes a row, so the 100,000
        // appends do not reallocate repeatedly.
        bytes.reserve(kRows * 140);
        for (int i = 0; i < kRows; ++i)
            bytes +=
                sellerRow("N" + QByteArray::number(i), QByteArray::number(i).rightJustified(8, '0') + "Z");
        const importer::ImportOutcome outcome =
            importBytes(f.db, f.file(QStringLiteral("cien_mil.csv")), bytes);
        QCOMPARE(outcome.stored, kRows);
        QCOMPARE(outcome.refused, 0);
        QCOMPARE(f.db.count("clientes"), kRows);
        QCOMPARE(f.db.count("propiedades"), kRows);
        // The distinct-name count proves that no row was stored twice and none was merged with
        // another.
        QCOMPARE(f.db.scalar("SELECT count(DISTINCT \"Nombre\") FROM clientes"),
                 engine::Value(std::int64_t{kRows}));
        // The kept queue lengths must still match after a large batch, not only after a few rows.
        checkQueueLengths(f.db);
    }

    // The intake window opens the import by a button of its own and by Ctrl+I; the button covers none
    // of the designed controls.
    void intakeOpensTheImport() {
        auto rt = testsupport::headlessRuntime();
        intake::ClientIntakeForm form(*rt, engine::DBEngine::instance());
        form.show();
        QSignalSpy asked(&form, &intake::ClientIntakeForm::importRequested);
        QPushButton *button = form.ui().importButton;
        QVERIFY(button->isVisible());
        // Geometries are in parent coordinates, so only visible siblings of the button can be
        // compared for overlap.
        for (QWidget *other : form.window()->findChildren<QWidget *>()) {
            if (other == button || other->parentWidget() != button->parentWidget() || !other->isVisible())
                continue;
            QVERIFY2(!other->geometry().intersects(button->geometry()), qPrintable(other->objectName()));
        }
        testsupport::userClick(button);
        // The window must be active before the shortcut is sent, or the key event would not reach
        // the focus widget.
        QVERIFY(QTest::qWaitForWindowActive(form.window()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::ControlModifier);
        // There are two requests, one from the click and one from Ctrl+I.
        QCOMPARE(asked.count(), 2);
        form.unload();
    }

    // The window: the rows checked in a preview with the refused ones and their reasons; "Importar"
    // stores the good rows in the background and writes the report, which imported again stores nothing
    // twice.
    void importWindow() {
        Fixture f;
        auto rt = testsupport::headlessRuntime();
        // Points the engine singleton at the test database before the form is built on it.
        engine::DBEngine::instance().setLocation(f.db.pathStd());
        const QString path = f.file(QStringLiteral("clientes.csv"));
        writeFile(path, kHeader + sellerRow("Ana") + sellerRow("Luis", "123456789Z") + sellerRow("Eva", "2"));
        ImportFormHolder holder(*rt, f.file(QStringLiteral("brezo.conf")));
        importer::ImportForm &form = holder.form;
        form.show();
        QSignalSpy checked(&form, &importer::ImportForm::checked);
        form.openFile(path);
        // Checking runs in the background, so the test waits for the checked signal. On a timeout
        // the summary text shows how far it got.
        QVERIFY2(checked.wait(20000), qPrintable(form.ui().summary->text()));
        QTableView *preview = form.ui().preview;
        QCOMPARE(preview->model()->rowCount(), 3);
        // In the preview, row 1 column 1 is the outcome of the second data row, Luis.
        QCOMPARE(preview->model()->index(1, 1).data().toString(),
                 QStringLiteral(
                     "Rechazada: «N.I.F.» (columna 5): El valor '123456789Z' es demasiado largo para el "
                     "campo 'NIF' (admite 9 caracteres como máximo)."));
        QVERIFY2(form.ui().summary->text().contains(QStringLiteral("Rechazadas: 1.")),
                 qPrintable(form.ui().summary->text()));
        // The filter only hides rows. Column 0 still shows the file line, which is 3 for Luis.
        form.ui().onlyRefused->setChecked(true);
        QCOMPARE(preview->model()->rowCount(), 1);
        QCOMPARE(preview->model()->index(0, 0).data().toInt(), 3);

        QSignalSpy imported(&form, &importer::ImportForm::imported);
        QVERIFY(form.ui().importButton->isEnabled());
        // Importing is also in the background. Only the two good rows are stored, numbered 1 and
        // 2.
        testsupport::userClick(form.ui().importButton);
        QVERIFY(imported.wait(60000));
        QCOMPARE(f.db.count("clientes"), 2);
        QCOMPARE(f.db.count("propiedades"), 2);
        checkQueueLengths(f.db);

        // The report: every row, with its line and outcome, read back as a spreadsheet.
        const QString reportPath = form.reportPath();
        // The report is written next to the source file, under its base name with "-informe"
        // added.
        QCOMPARE(reportPath, f.file(QStringLiteral("clientes-informe.csv")));
        const sheets::Sheet report = sheets::readSheet(reportPath.toStdString());
        // The report keeps the 19 source columns and appends "Fila" and "Resultado" at indices 19
        // and 20.
        QCOMPARE(headerOf(report).mid(19),
                 (QStringList{QStringLiteral("Fila"), QStringLiteral("Resultado")}));
        QStringList outcomes;
        for (const sheets::SheetRow &row : report.rows)
            outcomes << QString::fromStdString(row.cells[19] + " " + row.cells[20]);
        QCOMPARE(outcomes,
                 (QStringList{QStringLiteral("2 Importada (cliente 1)"),
                              QStringLiteral("3 Rechazada: «N.I.F.» (columna 5): El valor '123456789Z' es "
                                             "demasiado largo para el campo 'NIF' (admite 9 caracteres "
                                             "como máximo)."),
                              QStringLiteral("4 Importada (cliente 2)")}));

        // The report corrected and imported again: only the corrected row goes in.
        QByteArray corrected;
        {
            QFile file(reportPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Only Luis's NIF is shortened to 9 characters. Every other cell of the report is
            // unchanged.
            corrected = file.readAll().replace("123456789Z", "12345678Z");
        }
        writeFile(reportPath, corrected);
        form.ui().onlyRefused->setChecked(false);
        form.openFile(reportPath);
        QVERIFY(checked.wait(20000));
        // Only the first 38 characters are compared. Ana's row is recognised as already in the
        // database.
        QCOMPARE(preview->model()->index(0, 1).data().toString().left(38),
                 QStringLiteral("No importada: Ya estaba en la base de "));
        testsupport::userClick(form.ui().importButton);
        QVERIFY(imported.wait(60000));
        // Ana and Eva count as already stored, and only the corrected Luis goes in, giving three
        // clients in all.
        QCOMPARE(form.lastOutcome()->stored, 1);
        QCOMPARE(form.lastOutcome()->alreadyStored, 2);
        QCOMPARE(f.db.count("clientes"), 3);
        form.unload();
    }

    // brezo-db import killed in the middle (SIGKILL), then run again: every pair once, none without the
    // other.
    void killedAndResumed() {
        Fixture f;
        constexpr int kRows = 3000;
        QByteArray bytes = kHeader;
        for (int i = 0; i < kRows; ++i)
            bytes +=
                sellerRow("K" + QByteArray::number(i), QByteArray::number(i).rightJustified(8, '0') + "Z");
        const QString path = f.file(QStringLiteral("clientes.csv"));
        writeFile(path, bytes);
        // BREZO_DB_TOOL names the command-line program, and it is run on the test database's path.
        const QString tool = qEnvironmentVariable("BREZO_DB_TOOL");
        QProcess importing;
        importing.start(tool, {QStringLiteral("import"), f.db.path(), path});
        QVERIFY(importing.waitForStarted());
        std::int64_t before = 0;
        // The loop polls every 10 ms, up to 6000 times (about 60 s), until at least 200 clients
        // are in. The kill then lands mid-import.
        for (int wait = 0; wait < 6000 && before < 200; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            before = f.db.count("clientes");
        }
        QVERIFY2(before >= 200 && importing.state() == QProcess::Running, "the import did not get going");
        // SIGKILL cannot be caught, so the tool gets no chance to finish the row or the batch it
        // is writing.
        QCOMPARE(::kill(pid_t(importing.processId()), SIGKILL), 0);
        QVERIFY(importing.waitForFinished(30000));
        QCOMPARE(importing.exitStatus(), QProcess::CrashExit);
        // What the killed run left is measured here. It must be short of 3000, or the kill came
        // too late to test anything.
        const std::int64_t killedAt = f.db.count("clientes");
        QVERIFY2(killedAt < kRows, "killed after its end");
        // Equal counts after the kill show that a client and its property are committed together.
        QCOMPARE(f.db.count("propiedades"), killedAt);

        const testsupport::ProgramRun resumed =
            testsupport::runDbTool({QStringLiteral("import"), f.db.path(), path});
        QVERIFY2(resumed.exitCode == 0, qPrintable(resumed.out + resumed.err));
        // The rerun must report exactly the missing rows as new and the ones left by the killed
        // run as imported before. For example, 3000 rows killed at 812 give 2188 new and 812
        // already in.
        QVERIFY2(resumed.out.contains(QStringLiteral("Importados %1 clientes").arg(kRows - killedAt)),
                 qPrintable(resumed.out));
        QVERIFY2(resumed.out.contains(QStringLiteral("importado otra vez: %1 filas").arg(killedAt)),
                 qPrintable(resumed.out));
        QCOMPARE(f.db.count("clientes"), kRows);
        QCOMPARE(f.db.count("propiedades"), kRows);
        QCOMPARE(f.db.scalar("SELECT count(DISTINCT \"Nombre\") FROM clientes"),
                 engine::Value(std::int64_t{kRows}));
        // Every client was given the same street for both halves, so each client–property pair
        // joined by NumeroCliente matches on Calle. 3000 such matches means each client is tied to
        // a property that came from its own row.
        QCOMPARE(f.db.scalar("SELECT count(*) FROM clientes c JOIN propiedades p ON p.\"NumeroCliente\" = "
                             "c.\"NumeroCliente\" WHERE p.\"Calle\" = c.\"Calle\""),
                 engine::Value(std::int64_t{kRows}));
        checkQueueLengths(f.db);
    }
};

QTEST_MAIN(TestImport)
#include "test_import.moc"
