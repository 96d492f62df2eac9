// The spreadsheet writer: .csv and .xlsx files read back by other programs (Python's csv module,
// openpyxl), typed cells, the header row, and a file that appears only when whole.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

#include "sheets/sheet_writer.h"
#include "sheets/zip_writer.h"
#include "support/sheet_reading.h"

using sheets::Cell;
using sheets::Date;
using sheets::DateTime;

// Registers Cell as a metatype so that the csvCellText data rows can carry Cell values through
// QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(Cell)

namespace {

// Texts a spreadsheet must keep as they are.
const std::vector<std::string> kAwkward = {"Peña Álvarez",       "a;b", "dice \"hola\"", "dos\nlíneas",
                                           "retorno\r\nWindows", "",    " espacios ",    "€ ñ ü ç"};

} // namespace

// Each slot writes real files into its own QTemporaryDir and checks them through readSheet,
// folderEntries or a Python process, so no slot depends on another; each _data slot feeds the slot
// of the same name row by row.
class TestSheets : public QObject {
    Q_OBJECT
private slots:
    void formatByEnding_data();
    void formatByEnding();
    void csvCellText_data();
    void csvCellText();
    void csvReadBack();
    void xlsxReadBack();
    void unfinishedLeavesNoFile_data();
    void unfinishedLeavesNoFile();
    void finishReplacesAndLeavesNoTemporary();
    void unknownEndingRefused();
    void zipReadBack_data();
    void zipReadBack();
    void leftoversOfDeadWritersRemoved_data();
    void leftoversOfDeadWritersRemoved();
};

// The rows show that only the last ending counts, that case is ignored, and that ".xls" is not
// taken for ".xlsx".
void TestSheets::formatByEnding_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("format"); // -1: none
    QTest::newRow("csv") << "/tmp/a.csv" << int(sheets::Format::Csv);
    QTest::newRow("CSV upper case") << "/tmp/A.CSV" << int(sheets::Format::Csv);
    QTest::newRow("xlsx") << "cola.xlsx" << int(sheets::Format::Xlsx);
    QTest::newRow("Xlsx mixed case") << "cola.XlSx" << int(sheets::Format::Xlsx);
    QTest::newRow("xls is not xlsx") << "cola.xls" << -1;
    QTest::newRow("no ending") << "cola" << -1;
    QTest::newRow("csv inside the name") << "cola.csv.txt" << -1;
}

// Folds formatOf's optional result into the int coding of the data rows: no format becomes -1,
// otherwise the enum's value, so one QCOMPARE covers both the found and the refused cases.
void TestSheets::formatByEnding() {
    QFETCH(QString, path);
    QFETCH(int, format);
    const auto found = sheets::formatOf(path.toStdString());
    QCOMPARE(found ? int(*found) : -1, format);
}

// The expected texts are each cell kind's CSV form before any quoting: decimals with a comma and
// no zero fraction (150000.0 gives "150000"), dates as day/month/year with the year padded to four
// digits, booleans as "Sí" or "No", and an empty Cell as an empty string.
void TestSheets::csvCellText_data() {
    QTest::addColumn<Cell>("cell");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << Cell{} << "";
    QTest::newRow("whole") << Cell{std::int64_t{185000}} << "185000";
    QTest::newRow("negative whole") << Cell{std::int64_t{-7}} << "-7";
    // 9007199254740993 is 2^53 + 1, which no double can hold, so this row passes only if whole
    // numbers are written from the int64 itself and never pass through a double.
    QTest::newRow("largest whole") << Cell{std::int64_t{9007199254740993}} << "9007199254740993";
    QTest::newRow("decimal comma") << Cell{1234.5} << "1234,5";
    // 0.1 has no exact binary form, so "0,1" asks for the shortest digits that read back to the
    // same double, not a fixed number of decimals.
    QTest::newRow("shortest digits") << Cell{0.1} << "0,1";
    QTest::newRow("whole decimal") << Cell{150000.0} << "150000";
    QTest::newRow("date") << Cell{Date{2024, 3, 7}} << "07/03/2024";
    QTest::newRow("early year") << Cell{Date{812, 12, 31}} << "31/12/0812";
    // DateTime takes the date, then hour, minute and second; 9 and 5 must come out padded to
    // "09:05".
    QTest::newRow("date and time") << Cell{DateTime{{2024, 3, 7}, 9, 5, 0}} << "07/03/2024 09:05:00";
    QTest::newRow("yes") << Cell{true} << "Sí";
    QTest::newRow("no") << Cell{false} << "No";
    QTest::newRow("text as it is") << Cell{std::string("a;b")} << "a;b"; // quoting is the file's
}

// Compares the writer's text for one cell with the expected string, quoting aside.
void TestSheets::csvCellText() {
    QFETCH(Cell, cell);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(sheets::csvText(cell)), text);
}

// Writes the awkward texts and a short row to a .csv, then checks the raw bytes at the start of
// the file and the whole file as parsed by readSheet.
void TestSheets::csvReadBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath("cola.csv");
    {
        // The writer lives in an inner scope so that it is gone before the file is opened. It is
        // finish() that makes the file appear, as unfinishedLeavesNoFile shows.
        sheets::SheetWriter sheet(path.toStdString(), {"Texto", "Número", "Fecha", "Sí/No"});
        for (const std::string &text : kAwkward)
            sheet.addRow({text, 1234.5, Date{2024, 2, 29}, true});
        sheet.addRow({Cell{}, std::int64_t{3}}); // short rows are filled with empty cells
        sheet.finish();
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    // The file must begin with the marker bytes that readSheet reports as "bom", then the header
    // cells joined by semicolons and ended by CRLF.
    QVERIFY(raw.startsWith("\xEF\xBB\xBFTexto;Número;Fecha;Sí/No\r\n"));

    const QJsonObject read = readSheet(path);
    QVERIFY(read.value("bom").toBool());
    const QJsonArray rows = read.value("rows").toArray();
    // One header row, one row per awkward text, and the short row: kAwkward.size() + 2 rows in
    // all.
    QCOMPARE(rows.size(), int(kAwkward.size()) + 2);
    QCOMPARE(rows[0].toArray().size(), 4);
    for (size_t i = 0; i < kAwkward.size(); ++i) {
        const QJsonArray row = rows[int(i) + 1].toArray();
        QCOMPARE(row.size(), 4);
        // Each text must come back unchanged, with its semicolon, double quotes, LF or CRLF, so
        // the writer's quoting has to agree with the reader's.
        QCOMPARE(row[0].toString(), QString::fromStdString(kAwkward[i]));
        QCOMPARE(row[1].toString(), QStringLiteral("1234,5"));
        // 29 February 2024 is a leap day, written in the same day/month/year form that csvCellText
        // checks.
        QCOMPARE(row[2].toString(), QStringLiteral("29/02/2024"));
        QCOMPARE(row[3].toString(), QStringLiteral("Sí"));
    }
    // The short row {empty, 3} is filled out to the header's four cells; its third cell is not
    // checked here.
    const QJsonArray last = rows.last().toArray();
    QCOMPARE(last.size(), 4);
    QCOMPARE(last[0].toString(), QString());
    QCOMPARE(last[1].toString(), QStringLiteral("3"));
    QCOMPARE(last[3].toString(), QString());
}

// Checks the .xlsx as readSheet reports it: one sheet with a cleaned name, a frozen bold header,
// typed cells, and column widths that depend on the content.
void TestSheets::xlsxReadBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath("cola.xlsx");
    // Eighty characters is well past the 62 allowed for column G below, so this text shows that
    // widths are capped.
    const std::string longText(80, 'x');
    {
        // The third argument gives the sheet's name. As the later check shows, ':' '[' and ']'
        // become '_' and the name is cut short.
        sheets::SheetWriter sheet(path.toStdString(),
                                  {"N", "Importe", "Texto", "Alta", "Hora", "Aceptado", "Largo"},
                                  "Clientes pendientes: [de] aceptación");
        // Row i holds N = i - 2 (from -2 to 5), Importe = 0.1·i, the awkward text, a fixed date
        // and date-time, a boolean that is true on even i, and the long text only in row 0.
        for (size_t i = 0; i < kAwkward.size(); ++i)
            sheet.addRow({std::int64_t(i) - 2, 0.1 * double(i), kAwkward[i], Date{1999, 12, 31},
                          DateTime{{2024, 3, 7}, 23, 59, 58}, i % 2 == 0, i == 0 ? longText : std::string()});
        // The closing row is empty but for a date before 1900, which exercises the text fallback
        // checked at the end.
        sheet.addRow({Cell{}, Cell{}, Cell{}, Date{1850, 1, 2}, Cell{}, Cell{}, Cell{}});
        sheet.finish();
    }
    const QJsonObject read = readSheet(path);
    const QJsonArray sheetsRead = read.value("sheets").toArray();
    QCOMPARE(sheetsRead.size(), 1);
    const QJsonObject sheet = sheetsRead[0].toObject();
    QCOMPARE(sheet.value("name").toString(), QStringLiteral("Clientes pendientes_ _de_ ac")); // 28 kept
    // "A2" as the freeze point keeps the header row, row 1, in place.
    QCOMPARE(sheet.value("freeze").toString(), QStringLiteral("A2"));
    const QJsonArray rows = sheet.value("rows").toArray();
    QCOMPARE(rows.size(), int(kAwkward.size()) + 2);
    const QJsonArray header = rows[0].toArray();
    QCOMPARE(header[1].toObject().value("v").toString(), QStringLiteral("Importe"));
    // Every header cell the reader lists must be bold.
    for (const QJsonValue bold : sheet.value("header_bold").toArray())
        QVERIFY(bold.toBool());

    // cell(row, column) gives the reader's object for one cell: "t" is the type it read and "v"
    // the value.
    const auto cell = [&](int row, int column) { return rows[row].toArray()[column].toObject(); };
    for (size_t i = 0; i < kAwkward.size(); ++i) {
        const int r = int(i) + 1;
        QCOMPARE(cell(r, 0).value("t").toString(), QStringLiteral("int"));
        QCOMPARE(cell(r, 0).value("v").toInt(), int(i) - 2);
        if (i > 0) { // 0.0 is read as the whole number 0
            QCOMPARE(cell(r, 1).value("t").toString(), QStringLiteral("float"));
            // The comparison is exact, so 0.1·i must round-trip bit for bit through the file.
            QCOMPARE(cell(r, 1).value("v").toDouble(), 0.1 * double(i));
        }
        // An empty text is not stored as a text cell; it reads back with no type, "none".
        if (kAwkward[i].empty()) {
            QCOMPARE(cell(r, 2).value("t").toString(), QStringLiteral("none"));
        } else {
            QCOMPARE(cell(r, 2).value("t").toString(), QStringLiteral("str"));
            QCOMPARE(cell(r, 2).value("v").toString(), QString::fromStdString(kAwkward[i]));
        }
        QCOMPARE(cell(r, 3).value("t").toString(), QStringLiteral("date"));
        QCOMPARE(cell(r, 3).value("v").toString(), QStringLiteral("1999-12-31"));
        QCOMPARE(cell(r, 4).value("t").toString(), QStringLiteral("datetime"));
        QCOMPARE(cell(r, 4).value("v").toString(), QStringLiteral("2024-03-07 23:59:58"));
        QCOMPARE(cell(r, 5).value("t").toString(), QStringLiteral("bool"));
        QCOMPARE(cell(r, 5).value("v").toBool(), i % 2 == 0);
    }
    // The closing row's index is kAwkward.size() + 1, because row 0 is the header.
    const int last = int(kAwkward.size()) + 1;
    QCOMPARE(cell(last, 0).value("t").toString(), QStringLiteral("none"));
    // Before 1900 a spreadsheet has no dates: the day as text.
    QCOMPARE(cell(last, 3).value("t").toString(), QStringLiteral("str"));
    // The fallback text uses the CSV's day/month/year form.
    QCOMPARE(cell(last, 3).value("v").toString(), QStringLiteral("02/01/1850"));

    // Widths fit the content: the long text's column is wider than the one-letter ones, up to a limit.
    const QJsonObject widths = sheet.value("widths").toObject();
    // Column A holds only "N" and numbers from -2 to 5, so its width must stay small but not below
    // 3; the failure message prints the actual width.
    QVERIFY2(widths.value("A").toDouble() >= 3 && widths.value("A").toDouble() < 12,
             qPrintable(QString::number(widths.value("A").toDouble())));
    QVERIFY(widths.value("C").toDouble() >= 16); // "retorno\r\nWindows", 16 characters
    // A date needs at least 10 characters of width, as in "31/12/1999".
    QVERIFY(widths.value("D").toDouble() >= 10);
    // 19 is the length of a date and time in day/month/year hours:minutes:seconds form.
    QVERIFY(widths.value("E").toDouble() >= 19);
    // Column G holds the 80-character text, so its width is large but held at 62 or less.
    QVERIFY(widths.value("G").toDouble() >= 40 && widths.value("G").toDouble() <= 62);
}

// The cancel behaviour is run for both formats.
void TestSheets::unfinishedLeavesNoFile_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("csv") << "cola.csv";
    QTest::newRow("xlsx") << "cola.xlsx";
}

// While the writer is alive its rows are in a work file in the target's folder and nothing is
// under the target's name; destroying it without finish() must remove that work file.
void TestSheets::unfinishedLeavesNoFile() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    {
        sheets::SheetWriter sheet(path.toStdString(), {"A", "B"});
        for (int i = 0; i < 20000; ++i)
            sheet.addRow({std::int64_t{i}, std::string("fila")});
        // The rows go to a work file beside the one asked for, never under its name.
        QCOMPARE(QFileInfo(QString::fromStdString(sheet.temporaryPath())).dir(), QDir(dir.path()));
        // temporaryPath() is only read here while the writer is still alive, before it removes the
        // file.
        QVERIFY(QFileInfo::exists(QString::fromStdString(sheet.temporaryPath())));
        QVERIFY(!QFileInfo::exists(path));
    } // destroyed without finish(): cancelled
    // An empty listing means the cancelled writer left neither its work file nor the target.
    QCOMPARE(folderEntries(dir.path()), QStringList());

    // abort() has the same effect as destruction without finish() but leaves the object alive;
    // after it, addRow throws SheetError.
    sheets::SheetWriter aborted(path.toStdString(), {"A"});
    aborted.addRow({std::int64_t{1}});
    aborted.abort();
    QCOMPARE(folderEntries(dir.path()), QStringList());
    QVERIFY_THROWS_EXCEPTION(sheets::SheetError, aborted.addRow({std::int64_t{2}}));
}

// Creates the target beforehand with other content, so finish() has to replace an existing file.
void TestSheets::finishReplacesAndLeavesNoTemporary() {
    QTemporaryDir dir;
    const QString path = dir.filePath("cola.csv");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("antiguo");
    old.close();
    sheets::SheetWriter sheet(path.toStdString(), {"A"});
    sheet.addRow({std::string("nuevo")});
    QCOMPARE(folderEntries(dir.path()).size(), 2); // the old file stays whole until the new one is
    sheet.finish();
    // After finish() only the target remains, so no work file is left behind.
    QCOMPARE(folderEntries(dir.path()), QStringList{"cola.csv"});
    const QJsonArray rows = readSheet(path).value("rows").toArray();
    QCOMPARE(rows.size(), 2);
    // The header and the new row are the only rows: the old content "antiguo" is gone.
    QCOMPARE(rows[1].toArray()[0].toString(), QStringLiteral("nuevo"));
}

// An unknown ending and a folder that does not exist both make the constructor throw SheetError;
// neither case may leave anything in the folder.
void TestSheets::unknownEndingRefused() {
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(sheets::SheetError,
                             sheets::SheetWriter(dir.filePath("cola.ods").toStdString(), {"A"}));
    QVERIFY_THROWS_EXCEPTION(
        sheets::SheetError,
        sheets::SheetWriter(dir.filePath("no/such/folder/cola.csv").toStdString(), {"A"}));
    QCOMPARE(folderEntries(dir.path()), QStringList());
}

// Each row gives the head's text, the room reserved for it, how many 20000-line pieces follow, and
// the offset from which zip64 records are used; the largest 32-bit value serves as "never".
void TestSheets::zipReadBack_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<qulonglong>("zip64From");
    const qulonglong never = 0xFFFFFFFFull;
    QTest::newRow("head and pieces") << QByteArray("<cabeza/>") << 16 << 3 << never;
    // A 70000-byte head that fills its room exactly; the row's name says it takes several stored
    // blocks.
    QTest::newRow("head of several stored blocks") << QByteArray(70000, 'h') << 70000 << 12 << never;
    // With no pieces the streamed part is only its one-byte head.
    QTest::newRow("head only") << QByteArray("x") << 1 << 0 << never;
    // A threshold of 0 asks for zip64 records on every part, and 40 only from some offset on; the
    // row's name places that at the second part, after the small first part.
    QTest::newRow("zip64 records throughout") << QByteArray("<cabeza/>") << 16 << 3 << qulonglong(0);
    QTest::newRow("zip64 from the second part on") << QByteArray("<cabeza/>") << 16 << 3 << qulonglong(40);
}

// The zip container alone, read back by Python's zipfile (which checks each part's CRC): a streamed part
// is its stored head, filled up with spaces, then the pieces in order.
void TestSheets::zipReadBack() {
    // Writes a small part, a streamed part and a small last part through ZipWriter, then lets
    // Python check every CRC and report each part's name, size and SHA-256.
    QFETCH(QByteArray, head);
    QFETCH(int, room);
    QFETCH(int, pieces);
    QFETCH(qulonglong, zip64From);
    QTemporaryDir dir;
    const QString path = dir.filePath("partes.zip");
    // The streamed part's content is the head padded with spaces up to room, then the pieces in
    // order: "<cabeza/>" is 9 bytes, so it takes 7 spaces to reach 16.
    QByteArray expected = head + QByteArray(room - head.size(), ' ');
    {
        // ZipWriter is given a raw descriptor opened write-only, created or truncated, with mode
        // 0600; the test closes it itself after finish().
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        sheets::ZipWriter zip(fd, path.toStdString());
        // The threshold is set before the first part is added.
        zip.setZip64From(zip64From);
        zip.addPart("primera.txt", "pequeña");
        // beginPart reserves room bytes for a head that is only supplied at endPart; the pieces
        // written in between follow that space.
        zip.beginPart("hoja.xml", size_t(room));
        for (int i = 0; i < pieces; ++i) {
            std::string piece;
            for (int line = 0; line < 20000; ++line)
                piece += "<fila n=\"" + std::to_string(i * 20000 + line) + "\"/>";
            expected += QByteArray::fromStdString(piece);
            zip.write(piece);
            // write takes the piece and leaves the caller's string empty, as this check requires.
            QVERIFY(piece.empty());
        }
        // The head given at endPart goes into the space reserved at beginPart, and the rest of
        // that space stays spaces.
        zip.endPart(std::string_view(head.constData(), size_t(head.size())));
        zip.addPart("[ultima].xml", "fin");
        zip.finish();
        ::close(fd);
    }
    QProcess python;
    // testzip() returns None only when every part's CRC matches; the script then prints one line
    // per part in the archive's order.
    python.start("/usr/bin/python3",
                 {"-c",
                  "import hashlib, sys, zipfile\n"
                  "z = zipfile.ZipFile(sys.argv[1])\n"
                  "assert z.testzip() is None\n"
                  "for i in z.infolist():\n"
                  "    print(i.filename, i.file_size, hashlib.sha256(z.read(i)).hexdigest())\n",
                  path});
    // Waits up to 60 seconds; an empty stderr and exit code 0 mean none of the script's asserts
    // failed.
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.readAllStandardError(), QByteArray());
    QCOMPARE(python.exitCode(), 0);
    // line builds the exact line Python prints for a part, so one comparison covers the order,
    // names, sizes and contents of all three parts.
    const auto line = [](const char *name, const QByteArray &content) {
        return QByteArray(name) + ' ' + QByteArray::number(content.size()) + ' ' +
               QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + '\n';
    };
    QCOMPARE(python.readAllStandardOutput(),
             line("primera.txt", "pequeña") + line("hoja.xml", expected) + line("[ultima].xml", "fin"));
}

// owner decides whose process id the leftover's name carries, suffix adds an ending after that id,
// and removed says whether the next writer must delete it.
void TestSheets::leftoversOfDeadWritersRemoved_data() {
    QTest::addColumn<QString>("owner"); // whose process the leftover names
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("removed");
    QTest::newRow("ended process") << "ended"
                                   << "" << true;
    QTest::newRow("ended process, a database's companion") << "ended"
                                                           << "-wal" << true;
    QTest::newRow("running process") << "running"
                                     << "" << false;
    QTest::newRow("this process") << "self"
                                  << "" << false;
    QTest::newRow("not a number") << "text"
                                  << "" << false;
}

// A writer killed midway leaves its work file; the next writer in the folder removes it, but never the
// work file of a process still running (nor its own).
void TestSheets::leftoversOfDeadWritersRemoved() {
    // The leftover is planted before any writer runs in the folder, so only a writer's cleanup can
    // remove it.
    QFETCH(QString, owner);
    QFETCH(QString, suffix);
    QFETCH(bool, removed);
    QProcess process;
    QString id;
    // For "ended" and "running" a real sleep process supplies the id; for "ended" the test waits
    // until it has exited, so the id names no running process.
    if (owner == "ended" || owner == "running") {
        process.start("sleep", {owner == "ended" ? "0" : "30"});
        QVERIFY(process.waitForStarted());
        id = QString::number(process.processId());
        if (owner == "ended")
            QVERIFY(process.waitForFinished());
    } else {
        // "self" uses this test's own process id and "text" a name part that is not a number;
        // neither may be removed.
        id = owner == "self" ? QString::number(QCoreApplication::applicationPid()) : QStringLiteral("abc");
    }
    QTemporaryDir dir;
    // The leftover is named as a work file of a different target, an .xlsx, while the new writer
    // writes a .csv, so its removal cannot depend on the new target's name.
    const QString leftover = "antigua.xlsx.parcial-" + id + suffix;
    QFile file(dir.filePath(leftover));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // Creating and finishing a writer in the folder is what must remove the dead writer's file.
    sheets::SheetWriter sheet(dir.filePath("nueva.csv").toStdString(), {"A"});
    sheet.addRow({std::int64_t{1}});
    sheet.finish();
    QStringList expected{"nueva.csv"};
    // A kept leftover is put before "nueva.csv", the order in which the comparison expects the
    // listing.
    if (!removed)
        expected.prepend(leftover);
    QCOMPARE(folderEntries(dir.path()), expected);
    // The 30-second sleep is killed, so it does not outlast the row.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
}

// No GUI is needed, so the test runs with QTEST_GUILESS_MAIN.
QTEST_GUILESS_MAIN(TestSheets)
#include "test_sheets.moc"
