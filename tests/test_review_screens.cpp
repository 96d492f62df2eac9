// The review screen frame on its five queues: opening, moving, write-back, the grid, resizing, the
// mouse pointer and data errors.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <sqlite3.h>

#include <memory>

#include "app/access_codes.h"
#include "app/app_forms.h"
#include "data/bulk_data.h"
#include "engine/database.h"
#include "engine/records/dynaset.h"
#include "engine/sqlite/sqlite_util.h"
#include "review/review_screen.h"
#include "review/screens.h"
#include "support/app_fixture.h"
#include "support/engine_values.h"
#include "support/forms_fixture.h"
#include "support/readers_held.h"
#include "support/review_fixture.h"
#include "toolkit/bound_controls.h"
#include "toolkit/data_bar.h"
#include "toolkit/data_grid.h"
#include "toolkit/field_text.h"
#include "toolkit/record_model.h"
#include "toolkit/twips.h"

using review::ReviewScreen;
using testsupport::ReviewFixture;
using toolkit::px;

namespace {

// Scans every QToolButton under the data bar and returns the first whose accessible name equals
// name read as UTF-8, which keeps accented names such as "Último" intact. It returns nullptr when
// no button matches.
QToolButton *arrow(ReviewScreen &screen, const char *name) {
    for (QToolButton *b : screen.ui().dataBar->findChildren<QToolButton *>())
        if (b->accessibleName() == QString::fromUtf8(name))
            return b;
    return nullptr;
}

// Clicks the named data bar arrow as a user would. Whatever arrow() finds, including nullptr for
// an unknown name, goes straight to testsupport::userClick.
void press(ReviewScreen &screen, const char *name) {
    testsupport::userClick(arrow(screen, name));
}

// The queue a screen lists (data::kQueues): its view, its first order column as the grid heads it, the
// field showing that column.
struct Queue {
    QString view;
    // The name of the first order column. It is quoted in keysInOrder and matched against grid
    // headers and design field columns.
    QString keyHeader;
    // Index of the first design field bound to keyHeader. It stays -1 if no field shows that
    // column.
    int keyField = -1;
    // A copy of the screen's record source, kept so keysInOrder can render the same ORDER BY the
    // screen uses.
    engine::RecordSource source;
};

// The result of findScreenDesign is dereferenced unchecked, so screen must name an existing
// design, and order() must hold at least one column. The loop's keyField < 0 test keeps the first
// matching field: if fields 0 and 9 both show the key column, keyField ends as 0.
Queue queueOf(const QString &screen) {
    const review::ScreenDesign &design = *review::findScreenDesign(screen);
    Queue q{QString::fromStdString(design.recordSource.from()),
            QString::fromStdString(design.recordSource.order().front().name), -1, design.recordSource};
    for (const review::FieldRow &field : design.fields)
        if (field.column == q.keyHeader && q.keyField < 0)
            q.keyField = field.index;
    return q;
}

// The first order column of the queue's rows, in its order.
std::string keysInOrder(const Queue &q) {
    // For view V and key column K this gives SELECT "K" AS x FROM V followed by the source's own
    // ORDER BY for the test database's backend. The expected key order is therefore the order the
    // screen lists rows in, not one written by hand. The double quotes keep a name with a dot as a
    // single identifier.
    return "SELECT \"" + q.keyHeader.toStdString() + "\" AS x FROM " + q.view.toStdString() +
           q.source.orderBy(TempDatabase::backend());
}

void addScreenRows() {
    // Adds one data row per screen design, named after the design and carrying its name in the
    // "screen" column. Every test that runs on all five queues shares it.
    QTest::addColumn<QString>("screen");
    for (const review::ScreenDesign &d : review::screenDesigns())
        QTest::newRow(qPrintable(d.name)) << d.name;
}

QString shown(const engine::Value &value) {
    // engine::toString hands back a char array. The unique_ptr<char[]> releases it with delete[]
    // after the text is copied into the QString.
    const std::unique_ptr<char[]> text(engine::toString(value));
    return QString::fromUtf8(text.get());
}

// A query's result as lines: the column names, then each row's typed values.
QStringList resultOf(engine::Statement &statement) {
    // The first line is the column names joined with '|', then one line per step() until it
    // returns false. A query with columns A,B and one row (1,x) gives "A|B", "1|x". An empty
    // result still yields the header line, which is why callers ask for more than two lines.
    QStringList names;
    for (int c = 0; c < statement.columnCount(); ++c)
        names << QString::fromStdString(statement.columnName(c));
    QStringList lines{names.join(QLatin1Char('|'))};
    while (statement.step()) {
        QStringList row;
        for (int c = 0; c < statement.columnCount(); ++c)
            row << shown(statement.column(c));
        lines << row.join(QLatin1Char('|'));
    }
    return lines;
}

// Same line format as the Statement overload, so a dynaset and a statement can be compared with
// one QCOMPARE. Rows are read by index from 0 to recordCount()-1 rather than by stepping.
QStringList resultOf(engine::Dynaset &rows) {
    QStringList names;
    for (int c = 0; c < rows.columnCount(); ++c)
        names << QString::fromStdString(rows.column(c).name);
    QStringList lines{names.join(QLatin1Char('|'))};
    for (std::int64_t r = 0; r < rows.recordCount(); ++r) {
        QStringList row;
        for (int c = 0; c < rows.columnCount(); ++c)
            row << shown(rows.value(r, c));
        lines << row.join(QLatin1Char('|'));
    }
    return lines;
}

// The design's text as SQLite reads it. Brackets are SQLite's too, but a view column whose name holds a
// dot, written bare, reads as table.column: each such name is quoted.
std::string asSqlite(QString text, const TempDatabase &file) {
    const engine::Value dotted =
        file.scalar("SELECT group_concat(DISTINCT p.name) FROM sqlite_schema AS s, "
                    "pragma_table_info(s.name) AS p WHERE s.type = 'view' AND instr(p.name, '.')");
    // Each dotted name is wrapped in double quotes wherever it occurs, ignoring case, so a.b in
    // the design text becomes "a.b". The comma split relies on the names themselves holding no
    // comma.
    for (const QString &name : QString::fromStdString(std::get<std::string>(dotted)).split(QLatin1Char(',')))
        text.replace(name, QLatin1Char('"') + name + QLatin1Char('"'), Qt::CaseInsensitive);
    return text.toStdString();
}

// A kind of change the record model and the grid's window of rows go through under Qt's model tester.
enum class ModelChange { Moves, Edits, Inserts, Deletes, Refreshes, WrittenElsewhere, Accepts };

// The rows a model has told its views of: its count at the start, then what its inserts, removals and
// resets said. A count that changes unannounced leaves a view reading rows it does not know of.
class AnnouncedRows {
public:
    // Starts from the model's current row count, then follows its signals. An insert of rows 3..5
    // adds 5-3+1 = 3, a removal subtracts the same way, and a reset reads rowCount() again. The
    // lambdas capture this with the model as connection context, so this object must outlive every
    // signal the model emits while connected.
    explicit AnnouncedRows(QAbstractItemModel *model) : rows_(model->rowCount()) {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
                         [this](const QModelIndex &, int first, int last) { rows_ += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, model,
                         [this](const QModelIndex &, int first, int last) { rows_ -= last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::modelReset, model,
                         [this, model] { rows_ = model->rowCount(); });
    }
    // The count a view would believe from the announcements alone. Tests compare it with
    // rowCount() after each change.
    int rows() const { return rows_; }

private:
    // Running total kept by the three connected lambdas.
    int rows_;
};

} // namespace

// Each private slot is one test that QTEST_MAIN runs in declaration order. A slot with the _data
// suffix supplies the rows its namesake fetches with QFETCH.
class TestReviewScreens : public QObject {
    Q_OBJECT
private slots:
    // Each screen's record source and the design's SQL text beside it are one query: on the demo data
    // the text, the source's own SQL and the dynaset the data bar opens on it give the same columns and
    // the same rows in the same order.
    void sourceIsTheDesignText_data() { addScreenRows(); }
    // Reads one query three ways on the Demo contents: the design's SQL text adapted for SQLite,
    // the SQL the record source builds for the backend, and a Dynaset over the record source. More
    // than two lines means the header plus at least two rows, so order is really checked.
    void sourceIsTheDesignText() {
        QFETCH(QString, screen);
        const review::ScreenDesign &design = *review::findScreenDesign(screen);
        TempDatabase file(TempDatabase::Contents::Demo);
        auto db = file.open();
        engine::Statement designed(*db, asSqlite(design.designSql, file));
        const QStringList expected = resultOf(designed);
        QVERIFY2(expected.size() > 2, "the demo data puts entries in every queue");
        engine::Statement structured(*db, design.recordSource.sql(db->backend()));
        QCOMPARE(resultOf(structured), expected);
        engine::Dynaset rows(db, design.recordSource);
        QCOMPARE(resultOf(rows), expected);
    }

    void opensOnFirstRow_data() { addScreenRows(); }
    // Keys are read before the screen opens, so they reflect the data it opens on. The key field's
    // box must show the first of them.
    void opensOnFirstRow() {
        QFETCH(QString, screen);
        ReviewFixture f;
        const Queue q = queueOf(screen);
        const QString keys = f.list(keysInOrder(q));
        QVERIFY2(!keys.isEmpty(), "the demo data puts entries in every queue");
        ReviewScreen &s = f.open(screen);

        QVERIFY(s.window()->isVisible());
        QCOMPARE(s.window()->windowTitle(), s.design().caption);
        // The data bar counts records from 1, so the first row reads "Record: 1".
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: 1"));
        QCOMPARE(s.ui().text(q.keyField)->text(), keys.section(QLatin1Char(','), 0, 0));
        // The grid lists every row of the queue in order, one column per view column headed by its name.
        QCOMPARE(testsupport::gridColumn(s, q.keyHeader), keys);
        const QAbstractItemModel *model = s.ui().grid->model();
        QStringList headers;
        for (int c = 0; c < model->columnCount(); ++c)
            headers << model->headerData(c, Qt::Horizontal).toString();
        // Compares against the view's columns in declared order, so the grid shows exactly the
        // view's columns with no extras.
        QCOMPARE(headers.join(QLatin1Char(',')),
                 f.list("SELECT name AS x FROM pragma_table_info('" + q.view.toStdString() + "')"));
        QCOMPARE(s.ui().grid->currentIndex().row(), 0);
        // The vertical header marks the current row with "▶" and the last row, the one for a new
        // entry, with "*".
        QCOMPARE(model->headerData(0, Qt::Vertical).toString(), QStringLiteral("▶"));
        QCOMPARE(model->headerData(model->rowCount() - 1, Qt::Vertical).toString(), QStringLiteral("*"));
        // Opening must raise no message box at all.
        QCOMPARE(f.runtime->shownMessages().size(), size_t{0});
    }

    void movesThroughQueue_data() { addScreenRows(); }
    // keys is the comma-separated key list split into a QStringList, so n is the number of records
    // in the queue.
    void movesThroughQueue() {
        QFETCH(QString, screen);
        ReviewFixture f;
        const Queue q = queueOf(screen);
        const QStringList keys = f.list(keysInOrder(q)).split(QLatin1Char(','));
        const int n = static_cast<int>(keys.size());
        ReviewScreen &s = f.open(screen);

        press(s, "Último");
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: %1").arg(n));
        QCOMPARE(s.ui().text(q.keyField)->text(), keys.last());
        QCOMPARE(s.ui().grid->currentIndex().row(), n - 1);
        press(s, "Siguiente"); // past the end it stays on the last row
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: %1").arg(n));
        press(s, "Anterior");
        // std::max keeps the expected value at 1 for a one-record queue, where "Anterior" from
        // record 1 cannot go back. With n = 5 the bar reads "Record: 4".
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: %1").arg(std::max(n - 1, 1)));
        press(s, "Primero");
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: 1"));
        QCOMPARE(s.ui().text(q.keyField)->text(), keys.first());
        // From the grid's keys: the last record, not the row for a new one.
        QTest::keyClick(s.ui().grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: %1").arg(n));
        QCOMPARE(s.ui().text(q.keyField)->text(), keys.last());
    }

    // Each row types into one field and checks the table after a move. field is the index edited
    // and typed is the text entered, or "1"/"0" for a check box. keyField is the field holding the
    // key that fills %1 in storedSql, and stored is the text that query must return.
    void editReachesTableOnMove_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("keyField");
        QTest::addColumn<QString>("storedSql");
        QTest::addColumn<QString>("stored");
        // Formatted with the system locale's short date format, so the row types what the screen's
        // date boxes expect on whatever locale the test runs under.
        const QString date = QLocale::system().toString(QDate(2025, 6, 30), QLocale::ShortFormat);
        QTest::newRow("client name") << "frmClientesPendientes" << 4 << "Zoe" << 0
                                     << "SELECT Nombre FROM clientes WHERE NumeroCliente=%1"
                                     << "Zoe";
        QTest::newRow("age emptied: no value") << "frmClientesPendientes" << 8 << "" << 0
                                               << "SELECT typeof(Edad) FROM clientes WHERE NumeroCliente=%1"
                                               << "null";
        QTest::newRow("province") << "frmContratosPendientes" << 14 << "Sevilla" << 0
                                  << "SELECT Provincia FROM clientes WHERE NumeroCliente=%1"
                                  << "Sevilla";
        QTest::newRow("phone keeps leading zero")
            << "frmPropiedadesPendientesServicio" << 5 << "012345678" << 1
            << "SELECT Telefono FROM propiedades WHERE NumeroPropiedad=%1"
            << "012345678";
        QTest::newRow("appraisal with decimal comma")
            << "frmPropiedadesPendientesTasacion" << 3 << "1500,5" << 1
            << "SELECT Tasacion FROM propiedades WHERE NumeroPropiedad=%1"
            << "1500.5";
        QTest::newRow("joined view: client column") << "frmConsultaContratosModificados" << 4 << "Ana" << 0
                                                    << "SELECT Nombre FROM clientes WHERE NumeroCliente=%1"
                                                    << "Ana";
        // In the joined view, client columns are keyed by field 0 and contract columns by field
        // 17, the contract number, so each edit is checked in its own base table.
        QTest::newRow("joined view: contract column")
            << "frmConsultaContratosModificados" << 18 << "alquiler" << 17
            << "SELECT TipoContrato FROM contratos WHERE NumeroContrato=%1"
            << "alquiler";
        QTest::newRow("date in short format")
            << "frmConsultaContratosModificados" << 22 << date << 17
            << "SELECT FechaCumplimiento FROM contratos WHERE NumeroContrato=%1"
            << "2025-06-30";
        QTest::newRow("yes/no ticked") << "frmConsultaContratosModificados" << 20 << "1" << 17
                                       << "SELECT ContratoCumplido FROM contratos WHERE NumeroContrato=%1"
                                       << "1";
    }
    // The key is read before editing, and before holds the stored value, so the first check can
    // prove nothing was written yet.
    void editReachesTableOnMove() {
        QFETCH(QString, screen);
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(int, keyField);
        QFETCH(QString, storedSql);
        QFETCH(QString, stored);
        ReviewFixture f;
        ReviewScreen &s = f.open(screen);
        const QString key = s.ui().text(keyField)->text();
        const QString before = f.text(storedSql.arg(key).toStdString());
        // Check boxes are set ticked when typed is nonzero. Every other field gets the text set
        // directly.
        if (s.ui().check(field))
            s.ui().check(field)->setChecked(typed.toInt() != 0);
        else
            s.ui().text(field)->setText(typed);
        QCOMPARE(f.text(storedSql.arg(key).toStdString()), before); // not before the move
        // Moving to the last record is what writes the pending edit of the first one back to its
        // table.
        press(s, "Último");
        QCOMPARE(f.text(storedSql.arg(key).toStdString()), stored);
        QCOMPARE(f.runtime->shownMessages().size(), size_t{0});
    }

    // Field 17 holds the contract number and field 21 shows FechaAlta. The ISO text from the table
    // is parsed with Qt::ISODate and reformatted in the system locale's short format, so the check
    // holds on any locale.
    void datesShownInShortFormat() {
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmConsultaContratosModificados"));
        const QString iso = f.text("SELECT FechaAlta FROM contratos WHERE NumeroContrato=" +
                                   s.ui().text(17)->text().toStdString());
        QVERIFY(!iso.isEmpty());
        QCOMPARE(s.ui().text(21)->text(),
                 QLocale::system().toString(QDate::fromString(iso, Qt::ISODate), QLocale::ShortFormat));
        QVERIFY(s.ui().check(23)->isChecked()); // the queue lists modified contracts only
    }

    // Rows for the two conversions: fieldText renders the engine's text for display, and
    // storedValue turns what the user typed back into engine text or null.
    void fieldText_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("stored"); // as the engine hands it out
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("storedBack"); // "<null>" for no value
        // The kinds go through the data columns as ints, and fieldText casts them back to
        // engine::ColumnKind.
        const int date = int(engine::ColumnKind::Date);
        const int number = int(engine::ColumnKind::Number);
        const int text = int(engine::ColumnKind::Text);
        QTest::newRow("es date, two-digit year") << "es_ES" << date << "2024-12-28"
                                                 << "28/12/24"
                                                 << "28/12/24"
                                                 << "2024-12-28";
        // A two-digit year of 75 is read back as 1975, while 24 in the first row gives 2024.
        QTest::newRow("es date, last century") << "es_ES" << date << "1975-02-01"
                                               << "1/2/75"
                                               << "1/2/75"
                                               << "1975-02-01";
        QTest::newRow("es date typed with four digits") << "es_ES" << date << "2024-03-07"
                                                        << "7/3/24"
                                                        << "7/3/2024"
                                                        << "2024-03-07";
        // en_US puts the month first: 3/7/24 is March 7, stored as 2024-03-07.
        QTest::newRow("us date") << "en_US" << date << "2024-03-07"
                                 << "3/7/24"
                                 << "3/7/24"
                                 << "2024-03-07";
        // Text that is not a date passes through storedValue unchanged, leaving the engine to
        // accept or refuse it.
        QTest::newRow("not a date: the engine decides") << "es_ES" << date << ""
                                                        << ""
                                                        << "mañana"
                                                        << "mañana";
        QTest::newRow("emptied date") << "es_ES" << date << "2024-03-07"
                                      << "7/3/24"
                                      << ""
                                      << "<null>";
        QTest::newRow("es decimal comma") << "es_ES" << number << "1500.5"
                                          << "1500,5"
                                          << "1500,5"
                                          << "1500,5";
        QTest::newRow("emptied text") << "es_ES" << text << "Madrid"
                                      << "Madrid"
                                      << ""
                                      << "<null>";
    }
    void fieldText() {
        QFETCH(QString, locale);
        QFETCH(int, kind);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QString, storedBack);
        const QLocale l(locale);
        const auto k = static_cast<engine::ColumnKind>(kind);
        engine::Value value = stored.toStdString();
        if (k == engine::ColumnKind::Number)
            value = stored.toDouble();
        // Rows with nothing stored skip the display check and only test what the typed text
        // stores.
        if (!stored.isEmpty())
            QCOMPARE(toolkit::fieldText(value, k, l), shown);
        // A non-null result is read as std::string, so a storedValue returning another variant
        // alternative would throw std::bad_variant_access and fail the row.
        const engine::Value back = toolkit::storedValue(typed, k, l);
        QCOMPARE(engine::isNull(back) ? QStringLiteral("<null>")
                                      : QString::fromStdString(std::get<std::string>(back)),
                 storedBack);
    }

    // Columns: the label text, the text box's maxLength or -1 for a check box, and the field's
    // rectangle in twips.
    void fieldRows_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QRect>("field"); // twips
        constexpr int none = 32767;       // a text box's own limit when the design gives none
        QTest::newRow("client number")
            << "frmClientesPendientes" << 0 << "NumeroCliente:" << none << QRect(2040, 60, 1935, 285);
        QTest::newRow("client type") << "frmClientesPendientes" << 2 << "TipoCliente:" << 10
                                     << QRect(2040, 700, 3375, 285);
        QTest::newRow("accepted") << "frmClientesPendientes" << 3 << "ClienteAceptado:" << -1
                                  << QRect(2040, 1020, 3375, 285);
        QTest::newRow("NIF") << "frmClientesPendientes" << 7 << "NIF:" << 9 << QRect(2040, 2300, 975, 285);
        QTest::newRow("age off its row")
            << "frmContratosPendientes" << 8 << "Edad:" << none << QRect(2040, 2640, 375, 285);
        QTest::newRow("postal code") << "frmContratosPendientes" << 10 << "CodigoPostal:" << 5
                                     << QRect(2040, 3260, 615, 285);
        QTest::newRow("property type") << "frmPropiedadesPendientesTasacion" << 2 << "TipoPropiedad:" << 50
                                       << QRect(2040, 700, 3375, 285);
        QTest::newRow("phone off its row")
            << "frmPropiedadesPendientesServicio" << 5 << "Telefono:" << 9 << QRect(2040, 1680, 975, 285);
        QTest::newRow("joined client number") << "frmConsultaContratosModificados" << 0
                                              << "NumeroCliente:" << none << QRect(2040, 60, 1935, 285);
        QTest::newRow("associated contract off its row")
            << "frmConsultaContratosModificados" << 1 << "ContratoAsociado:" << none
            << QRect(2040, 360, 1935, 285);
        QTest::newRow("contract type") << "frmConsultaContratosModificados" << 18 << "TipoContrato:" << 50
                                       << QRect(7680, 480, 3375, 285);
        QTest::newRow("modified") << "frmConsultaContratosModificados" << 23 << "ContratoModificado:" << -1
                                  << QRect(7680, 2280, 3375, 285);
    }
    // Opens the screen for each row and checks the label, the kind of control, its length limit
    // and both rectangles against the design.
    void fieldRows() {
        QFETCH(QString, screen);
        QFETCH(int, index);
        QFETCH(QString, label);
        QFETCH(int, maxLength);
        QFETCH(QRect, field);
        ReviewFixture f;
        ReviewScreen &s = f.open(screen);
        QCOMPARE(s.ui().caption(index)->text(), label);
        // A negative maxLength marks the field as a check box, so the check box accessor is used.
        // Otherwise the text box accessor is used.
        QWidget *control = maxLength < 0 ? static_cast<QWidget *>(s.ui().check(index)) : s.ui().text(index);
        QVERIFY(control);
        // For a check box row there must be no text box at that index. For text rows both sides
        // are nullptr and the comparison passes by construction.
        QCOMPARE(maxLength < 0 ? s.ui().text(index) : static_cast<toolkit::BoundTextBox *>(nullptr), nullptr);
        if (maxLength >= 0)
            QCOMPARE(s.ui().text(index)->maxLength(), maxLength);
        // rectTw turns the twips rectangle into the pixel geometry the widget is laid out with.
        QCOMPARE(control->geometry(), toolkit::rectTw(field.x(), field.y(), field.width(), field.height()));
        // Labels keep their row's top even where the field stands off it.
        const int rowTop = index >= 17 ? 120 + 360 * (index - 17) : 60 + 320 * index;
        QCOMPARE(s.ui().caption(index)->geometry(),
                 toolkit::rectTw(index >= 17 ? 5880 : 120, rowTop, 1815, 255));
    }

    // Moving in the grid moves the record shown in the boxes and the data bar, and moving with the
    // data bar moves the grid's current row.
    void gridFollowsAndSetsCurrentRecord() {
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        const QStringList keys =
            f.list(keysInOrder(queueOf(QStringLiteral("frmClientesPendientes")))).split(',');
        QVERIFY(keys.size() >= 3);
        toolkit::DataGrid *grid = s.ui().grid;
        // Setting the current index at row 2 stands in for a click. The bar counts from 1, so it
        // shows "Record: 3", and the "▶" leaves row 0, whose header becomes empty.
        grid->setCurrentIndex(grid->model()->index(2, 4)); // a click on the third row
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: 3"));
        QCOMPARE(s.ui().text(0)->text(), keys[2]);
        QCOMPARE(grid->model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("▶"));
        QCOMPARE(grid->model()->headerData(0, Qt::Vertical).toString(), QString());
        press(s, "Último");
        // "Último" lands on the last record's row, keys.size() - 1, not on the new-entry row after
        // it.
        QCOMPARE(grid->currentIndex().row(), static_cast<int>(keys.size()) - 1);
    }

    // queued counts the rows the ClientesPendientes view lists and clients counts the table. The
    // checks below compare both before and after each step.
    void gridEditsAddsAndDeletesRows() {
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        toolkit::DataGrid *grid = s.ui().grid;
        QAbstractItemModel *model = grid->model();
        const int name = 4; // Nombre
        QCOMPARE(model->headerData(name, Qt::Horizontal).toString(), QStringLiteral("Nombre"));
        const std::int64_t queued = f.db.count("ClientesPendientes");
        const std::int64_t clients = f.db.count("clientes");

        // Edit in place: the row becomes current, the edit is written on the next move.
        const QString second = model->data(model->index(1, 0)).toString();
        // setData on row 1 makes that row current ("Record: 2"), fills the boxes, and marks the
        // row "✎" while its edit is only staged.
        QVERIFY(model->setData(model->index(1, name), QStringLiteral("Editado"), Qt::EditRole));
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: 2"));
        QCOMPARE(s.ui().text(name)->text(), QStringLiteral("Editado"));
        QCOMPARE(model->headerData(1, Qt::Vertical).toString(), QStringLiteral("✎"));
        press(s, "Primero");
        QCOMPARE(f.text("SELECT Nombre FROM clientes WHERE NumeroCliente=" + second.toStdString()),
                 QStringLiteral("Editado"));

        // The last row adds a client, stored on the next move; not accepted, so it stays in the queue.
        const int addRow = model->rowCount() - 1;
        QVERIFY(model->setData(model->index(addRow, name), QStringLiteral("Nuevo"), Qt::EditRole));
        QVERIFY(s.records().isNewRow());
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: 0"));
        press(s, "Primero");
        QCOMPARE(f.db.count("clientes"), clients + 1);
        QCOMPARE(f.db.count("ClientesPendientes"), queued + 1);
        // queued + 1 stored rows plus the new-entry row gives queued + 2.
        QCOMPARE(model->rowCount(), static_cast<int>(queued) + 2);
        // The highest client number named 'Nuevo' identifies the row just added.
        const QString added = f.text("SELECT max(NumeroCliente) FROM clientes WHERE Nombre='Nuevo'");
        QVERIFY(!added.isEmpty());

        // Deleting asks first; Cancel keeps the row, OK removes it from its table.
        QVERIFY(testsupport::selectRowWith(s, QStringLiteral("NumeroCliente"), added));
        // selectRowWith only makes the row current. selectRow selects it whole, which the Delete
        // key acts on.
        grid->selectRow(grid->currentIndex().row());
        // The Cancel answer is queued before Delete so the confirmation gets it. The message count
        // and text prove it was asked, and the client count proves nothing went.
        f.runtime->queueAnswer(toolkit::Answer::Cancel);
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(f.runtime->shownMessages().size(), size_t{1});
        QVERIFY(f.lastMessage().contains(QStringLiteral("eliminar 1 registro")));
        QCOMPARE(f.db.count("clientes"), clients + 1);
        f.runtime->queueAnswer(toolkit::Answer::Ok);
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(f.runtime->shownMessages().size(), size_t{2});
        QCOMPARE(f.db.count("clientes"), clients);
        // After OK the stored rows drop back to queued, plus the new-entry row.
        QCOMPARE(model->rowCount(), static_cast<int>(queued) + 1);
        QCOMPARE(testsupport::gridColumn(s, QStringLiteral("NumeroCliente")).split(',').contains(added),
                 false);
    }

    // A deletion the database refuses in part (a client with properties, selected with one without): the
    // one that could go is gone, the refused one stays, and the grid, the boxes and the bar show just that.
    void refusedDeleteLeavesTheGridWhole() {
        // A client with no properties is added, and loose keeps its number, the table's maximum.
        // This gives the selection one row the database can delete.
        ReviewFixture f;
        f.db.exec("INSERT INTO clientes (Nombre) VALUES ('Suelto')");
        const QString loose = f.text("SELECT max(NumeroCliente) FROM clientes");
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        toolkit::DataGrid *grid = s.ui().grid;
        QAbstractItemModel *model = grid->model();
        // Both models run under Qt's model tester for the whole deletion, so a wrongly announced
        // row change is reported.
        const QAbstractItemModelTester recordsTester(&s.records());
        const QAbstractItemModelTester gridTester(model);
        // resetting is true only between modelAboutToBeReset and modelReset. Checking it after the
        // delete proves no reset was left half done.
        bool resetting = false;
        connect(&s.records(), &QAbstractItemModel::modelAboutToBeReset, this, [&] { resetting = true; });
        connect(&s.records(), &QAbstractItemModel::modelReset, this, [&] { resetting = false; });
        const std::int64_t queued = f.db.count("ClientesPendientes");
        const QString first = model->data(model->index(0, 0)).toString();
        QVERIFY(testsupport::selectRowWith(s, QStringLiteral("NumeroCliente"), loose));
        // Adds row 0 and the current (loose) row to the selection, so Delete acts on two rows, one
        // of which the database refuses.
        for (const QModelIndex &row : {model->index(0, 0), grid->currentIndex()})
            grid->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        f.runtime->queueAnswer(toolkit::Answer::Ok);
        QTest::keyClick(grid, Qt::Key_Delete);
        // The refusal raises a message containing "no admite", printed in full if the check fails.
        QVERIFY2(f.lastMessage().contains(QStringLiteral("no admite")), qPrintable(f.lastMessage()));
        QVERIFY(!resetting);
        QCOMPARE(f.db.count("ClientesPendientes"), queued - 1);
        // The view lost one row, so queued - 1 records plus the new-entry row leaves the grid with
        // queued rows.
        QCOMPARE(model->rowCount(), static_cast<int>(queued)); // the rows left and the one for a new entry
        const QStringList shown = testsupport::gridColumn(s, QStringLiteral("NumeroCliente")).split(',');
        QVERIFY(!shown.contains(loose));
        QCOMPARE(shown.value(0), first);
        // The screen goes on as ever.
        press(s, "Último");
        // The last record is now number queued - 1, so moving continues over the shrunken queue.
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: %1").arg(queued - 1));
        press(s, "Primero");
        QCOMPARE(s.ui().text(0)->text(), first);
        QCOMPARE(grid->currentIndex().row(), 0);
    }

    // A long queue is listed through a window of rows that follows the scroll bar, the data bar and
    // the keyboard; clicks, edits, new rows and deletions land on the right rows wherever they are.
    void gridWindowsLongQueues() {
        // fillBulk lengthens the queue so that the 40-row window set next covers only part of it.
        ReviewFixture f;
        data::fillBulk(*f.db.open(), 300);
        const QStringList keys =
            f.list(keysInOrder(queueOf(QStringLiteral("frmClientesPendientes")))).split(',');
        const int n = static_cast<int>(keys.size());
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        toolkit::DataGrid *grid = s.ui().grid;
        toolkit::DataGridModel *model = grid->gridModel();
        // The model holds 40 rows at a time. processEvents lets queued layout and scroll bar
        // updates run before rowCount() and the bars are read.
        model->setWindowRows(40);
        QApplication::processEvents();
        // rows is the grid's own bar over the whole queue, and view is the item view's bar over
        // the rows in the window.
        QScrollBar *rows = grid->rowsScrollBar();
        QScrollBar *view = grid->verticalScrollBar();
        QCOMPARE(model->rowCount(), 40);
        QVERIFY(rows->isVisibleTo(grid));
        // The key of the row the view scrolled to the top (at the very end, the one partly shown there).
        const auto topKey = [&] { return grid->model()->data(model->index(view->value(), 0)).toString(); };
        // Maps the grid's current row in the window to its position in the whole queue.
        const auto currentPosition = [&] { return model->position(grid->currentIndex().row()); };

        // The full-length bar: any position comes to the top, the last one leaves the new row in view.
        for (const int top : {0, 100, 250, 37, 5, rows->maximum()}) {
            rows->setValue(top);
            QCOMPARE(topKey(), keys[top]);
            if (top < rows->maximum())
                QCOMPARE(grid->rowAt(0), view->value());
        }
        // At the end the window reaches the last position: n records plus the new-entry row gives
        // first + rowCount = n + 1, with the view scrolled to its bottom.
        QCOMPARE(model->first() + model->rowCount(), n + 1);
        QCOMPARE(view->value(), view->maximum());
        // Scrolling the view itself (wheel, keys) carries on past the window's edges, both ways.
        for (const int step : {-7, 7}) {
            for (int i = 0; i < 60; ++i) {
                view->setValue(view->value() + step);
                QCOMPARE(topKey(), keys[rows->value()]);
            }
        }
        QCOMPARE(rows->value(), rows->maximum());

        press(s, "Último");
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: %1").arg(n));
        // After "Último" the current row's position is the last record, n - 1.
        QCOMPARE(currentPosition(), n - 1);
        QCOMPARE(grid->model()->headerData(grid->currentIndex().row(), Qt::Vertical).toString(),
                 QStringLiteral("▶"));
        QCOMPARE(grid->model()->headerData(model->rowCount() - 1, Qt::Vertical).toString(),
                 QStringLiteral("*"));

        // Bar at 150 puts position 150 at the window's top. Clicking the top row then shows record
        // 151, as the bar counts from 1.
        rows->setValue(150); // a click on a far row
        grid->setCurrentIndex(model->index(grid->rowAt(0), 4));
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: 151"));
        QCOMPARE(s.ui().text(0)->text(), keys[150]);

        rows->setValue(200); // an edit on another
        // rowOf maps queue position 200 to its row in the current window, so the edit lands on
        // that record: "Record: 201".
        QVERIFY(model->setData(model->index(model->rowOf(200), 4), QStringLiteral("Lejano"), Qt::EditRole));
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: 201"));
        press(s, "Primero");
        QCOMPARE(f.text("SELECT Nombre FROM clientes WHERE NumeroCliente=" + keys[200].toStdString()),
                 QStringLiteral("Lejano"));
        // "Primero" writes the far edit and scrolls the window back to position 0, with the
        // current row at the window's first row.
        QCOMPARE(model->first(), 0);
        QCOMPARE(grid->currentIndex().row(), 0);

        // The last record, not the row for a new one: the boxes and the bar follow.
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(currentPosition(), n - 1);
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: %1").arg(n));
        QCOMPARE(s.ui().text(0)->text(), keys[n - 1]);
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(currentPosition(), 0);
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: 1"));

        // A new row at the far end, stored on the next move.
        const std::int64_t clients = f.db.count("clientes");
        press(s, "Último");
        // Positions 0 to n-1 are the records and n is the new-entry row. Editing there starts a
        // new client after "Último".
        QVERIFY(model->setData(model->index(model->rowOf(n), 4), QStringLiteral("Nuevo"), Qt::EditRole));
        press(s, "Primero");
        QCOMPARE(f.db.count("clientes"), clients + 1);
        // n + 1 records plus the new-entry row gives n + 2 positions, while the window stays at 40
        // rows.
        QCOMPARE(model->positions(), n + 2);
        QCOMPARE(model->rowCount(), 40);

        // Deleting a far row (the client just added: the others have properties) removes that row.
        const QString added = f.text("SELECT max(NumeroCliente) FROM clientes");
        // The bar at its maximum brings position n into the window, so rowOf(n) gives a row the
        // grid can select.
        rows->setValue(rows->maximum());
        grid->setCurrentIndex(model->index(model->rowOf(n), 0));
        QCOMPARE(s.ui().text(0)->text(), added);
        grid->selectRow(grid->currentIndex().row());
        f.runtime->queueAnswer(toolkit::Answer::Ok);
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(f.db.count("clientes"), clients);
        // One record fewer: n records plus the new-entry row.
        QCOMPARE(model->positions(), n + 1);
    }

    // Another desk adds, deletes and accepts clients while the screen is open on a long queue: "last"
    // and then "previous" show, in the data bar, the fields and the grid alike, every entry of the
    // opening once, at its place; the one deleted meanwhile shows no values.
    void queueKeepsItsOpeningWhileOthersWrite() {
        // Opens a long queue, changes it from another connection, and walks it backwards. The
        // screen must keep the rows it opened with until refreshed.
        ReviewFixture f;
        data::fillBulk(*f.db.open(), 400);
        const QStringList keys =
            f.list(keysInOrder(queueOf(QStringLiteral("frmClientesPendientes")))).split(',');
        const int n = static_cast<int>(keys.size());
        // Held from before the screen opens and released partway through the walk, so the walk
        // covers both states.
        ReadersHeld hold;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        toolkit::DataGrid *grid = s.ui().grid;
        grid->gridModel()->setWindowRows(40);
        QApplication::processEvents();

        // Position of the client the other desk deletes. Its properties and contracts go first in
        // the SQL below.
        const int gone = 300;
        const std::string other = "INSERT INTO clientes (Nombre) VALUES ('de otra mesa');"
                                  "DELETE FROM propiedades WHERE NumeroCliente = %1; DELETE FROM contratos "
                                  "WHERE NumeroCliente = %1;"
                                  "DELETE FROM clientes WHERE NumeroCliente = %1;"
                                  "UPDATE clientes SET ClienteAceptado = 1 WHERE NumeroCliente = %2;";
        // %1 becomes the key at position 300 and %2 the key in the middle of the queue. One client
        // is added, one deleted, one accepted.
        f.db.exec(QString::fromStdString(other).arg(keys[gone], keys[n / 2]).toStdString());
        // +1 added, -1 deleted, -1 accepted leaves the view one row shorter, n - 1.
        QVERIFY(f.db.count("ClientesPendientes") == n - 1);

        press(s, "Último");
        // Walks from the last position to the first. Each position must show its key from the
        // opening in the bar, the box and the grid alike, except the deleted one, which shows
        // empty text.
        for (int p = n - 1; p >= 0; --p) {
            if (p == n - 50)
                hold.release();
            const QString expected = p == gone ? QString() : keys[p];
            QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: %1").arg(p + 1));
            QCOMPARE(s.ui().text(0)->text(), expected);
            const QModelIndex cell = grid->currentIndex();
            QCOMPARE(grid->gridModel()->position(cell.row()), p);
            QCOMPARE(grid->model()->data(grid->model()->index(cell.row(), 0)).toString(), expected);
            press(s, "Anterior");
        }
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: 1"));
        // Refreshed, the screen lists the queue as it is now.
        s.records().refresh();
        press(s, "Último");
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: %1").arg(n - 1));
        QCOMPARE(s.ui().text(0)->text(), f.text("SELECT max(NumeroCliente) FROM ClientesPendientes"));
    }

    // The record model and the grid's window of rows keep the rules of Qt's item models (the tester
    // stops the run at the first fault it sees) through each kind of change, on a queue the window
    // holds whole and on one it shows in part.
    void modelsKeepQtsRules_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("window");
        const std::pair<const char *, ModelChange> changes[] = {
            {"moves", ModelChange::Moves},         {"edits", ModelChange::Edits},
            {"inserts", ModelChange::Inserts},     {"deletes", ModelChange::Deletes},
            {"refreshes", ModelChange::Refreshes}, {"written elsewhere", ModelChange::WrittenElsewhere},
            {"accepts", ModelChange::Accepts}};
        for (const auto &[name, change] : changes)
            for (const int window : {500, 40})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1, window %2").arg(QLatin1String(name)).arg(window)))
                    << static_cast<int>(change) << window;
    }
    // Runs one kind of change under fatal model testers, then checks that the rows announced to
    // views match rowCount(), and reads positions across the whole queue.
    void modelsKeepQtsRules() {
        QFETCH(int, change);
        QFETCH(int, window);
        ReviewFixture f;
        data::fillBulk(*f.db.open(), 120);
        // The appended client has no properties. It is the one the Deletes case and the
        // WrittenElsewhere case can remove.
        f.db.exec("INSERT INTO clientes (Nombre) VALUES ('Suelto')"); // the last entry, one that may go
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        toolkit::RecordModel &records = s.records();
        toolkit::DataGrid *grid = s.ui().grid;
        toolkit::DataGridModel *model = grid->gridModel();
        model->setWindowRows(window);
        QApplication::processEvents();
        using Tester = QAbstractItemModelTester;
        // Fatal mode stops the run at the first broken rule. The testers and AnnouncedRows attach
        // after the window size is set, so they watch only the change itself.
        const Tester recordsTester(&records, Tester::FailureReportingMode::Fatal);
        const Tester gridTester(model, Tester::FailureReportingMode::Fatal);
        const AnnouncedRows recordRows(&records), gridRows(model);
        const QStringList keys =
            f.list(keysInOrder(queueOf(QStringLiteral("frmClientesPendientes")))).split(',');
        const std::int64_t n = records.recordCount();
        QCOMPARE(n, keys.size());
        const int name = 4; // Nombre
        // showPosition moves the window so the position is present, and rowOf then gives its row.
        // This is how the lambdas reach any position with a 40-row window.
        const auto cell = [&](std::int64_t position, int column) {
            model->showPosition(position);
            return model->index(model->rowOf(position), column);
        };
        const auto edit = [&](std::int64_t position, const QString &text) {
            return model->setData(cell(position, name), text, Qt::EditRole);
        };
        const auto nameOf = [&](const QString &key) {
            return f.text("SELECT Nombre FROM clientes WHERE NumeroCliente=" + key.toStdString());
        };

        switch (static_cast<ModelChange>(change)) {
        case ModelChange::Moves:
            for (const char *arrowName : {"Último", "Anterior", "Primero", "Siguiente"})
                press(s, arrowName);
            // A click on the middle record, then Ctrl+End and Ctrl+Home, must each set the record
            // model's current row.
            grid->setCurrentIndex(cell(n / 2, name));
            QCOMPARE(records.currentRow(), n / 2);
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            QCOMPARE(records.currentRow(), n - 1);
            QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
            QCOMPARE(records.currentRow(), 0);
            break;
        case ModelChange::Edits:
            QVERIFY(edit(1, QStringLiteral("Editado")));
            press(s, "Último");
            QCOMPARE(nameOf(keys[1]), QStringLiteral("Editado"));
            // Escape drops the staged grid value. Text typed in the box afterwards is written for
            // record n - 2 when "Primero" moves.
            QVERIFY(edit(n - 2, QStringLiteral("Deshecho")));
            QTest::keyClick(grid, Qt::Key_Escape); // the staged value goes
            QVERIFY(!records.hasPendingEdits());
            s.ui().text(name)->setText(QStringLiteral("Tecleado"));
            press(s, "Primero");
            QCOMPARE(nameOf(keys[n - 2]), QStringLiteral("Tecleado"));
            break;
        case ModelChange::Inserts:
            press(s, "Último");
            // Position n is the new-entry row. Storing it on the move makes n + 1 records.
            QVERIFY(edit(n, QStringLiteral("Nuevo")));
            QVERIFY(records.isNewRow());
            press(s, "Primero");
            QCOMPARE(records.recordCount(), n + 1);
            // A second new row, n + 1, is discarded with Escape. The positions stay at n + 1
            // records plus the new-entry row.
            QVERIFY(edit(n + 1, QStringLiteral("Otro")));
            QTest::keyClick(grid, Qt::Key_Escape); // the new row goes unstored
            QVERIFY(!records.isNewRow());
            QCOMPARE(model->positions(), n + 2);
            break;
        case ModelChange::Deletes:
            // The last entry is the appended client without properties, so OK removes it and the
            // count drops to n - 1.
            grid->setCurrentIndex(cell(n - 1, 0));
            grid->selectRow(grid->currentIndex().row());
            f.runtime->queueAnswer(toolkit::Answer::Ok);
            QTest::keyClick(grid, Qt::Key_Delete);
            QCOMPARE(records.recordCount(), n - 1);
            // The first entry has properties: refused, it stays.
            QVERIFY(!records.userAction([&] { records.deleteRows({0}); }));
            QCOMPARE(records.recordCount(), n - 1);
            // n - 1 records plus the new-entry row.
            QCOMPARE(model->positions(), n);
            break;
        case ModelChange::Refreshes:
            press(s, "Último");
            // A refresh puts the current row back at 0. A staged edit, and a staged new row, are
            // stored by the refresh itself.
            records.refresh();
            QCOMPARE(records.currentRow(), 0);
            QVERIFY(edit(2, QStringLiteral("Refrescado")));
            records.refresh();
            QCOMPARE(nameOf(keys[2]), QStringLiteral("Refrescado"));
            QVERIFY(edit(n, QStringLiteral("Nuevo")));
            records.refresh();
            QCOMPARE(records.recordCount(), n + 1);
            break;
        case ModelChange::WrittenElsewhere: {
            // Another connection adds one, deletes the last and accepts one in the middle.
            const std::string other = "INSERT INTO clientes (Nombre) VALUES ('de otra mesa');"
                                      "DELETE FROM clientes WHERE NumeroCliente = %1;"
                                      "UPDATE clientes SET ClienteAceptado = 1 WHERE NumeroCliente = %2;";
            // %1 is the last entry, the appended client with no properties, so its deletion goes
            // through. %2 is the middle entry, which is accepted.
            f.db.exec(QString::fromStdString(other).arg(keys[n - 1], keys[n / 2]).toStdString());
            press(s, "Último");
            QCOMPARE(s.ui().text(0)->text(), QString()); // deleted meanwhile: no values until refreshed
            press(s, "Anterior");
            records.refresh();
            // +1 added, -1 deleted, -1 accepted: n - 1 after the refresh.
            QCOMPARE(records.recordCount(), n - 1);
            break;
        }
        case ModelChange::Accepts:
            // Moves to the second record before accepting it. The accepted client leaves the
            // queue, so the count drops by one.
            press(s, "Siguiente");
            testsupport::userClick(s.ui().acceptButton);
            QCOMPARE(f.lastMessage(), QStringLiteral("Cliente aceptado"));
            QCOMPARE(records.recordCount(), n - 1);
            break;
        }
        // A mismatch here means a change reached rowCount() without being announced to views.
        QCOMPARE(records.rowCount(), recordRows.rows());
        QCOMPARE(model->rowCount(), gridRows.rows());
        // Every position read through the window as it moves along.
        for (std::int64_t p = 0; p < model->positions(); p += 7)
            QVERIFY(cell(p, 0).isValid());
    }

    // clientsGridLeft is the setting under test. inner and shrunk are window sizes in twips, and
    // grid and gridShrunk are the grid rectangles expected at each size.
    void resize_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("clientsGridLeft");
        QTest::addColumn<QSize>("inner"); // twips
        QTest::addColumn<QRect>("grid");  // twips
        QTest::addColumn<QSize>("shrunk");
        QTest::addColumn<QRect>("gridShrunk");
        // The clients grid starts at the setting's left and stretches with the window's width:
        // 9000 wide at 9000, 6000 at 6000, at a fixed height of 3045.
        QTest::newRow("clients") << "frmClientesPendientes" << 120 << QSize(9000, 9000)
                                 << QRect(120, 5280, 9000, 3045) << QSize(6000, 5000)
                                 << QRect(120, 5280, 6000, 3045);
        QTest::newRow("clients, grid at left 0")
            << "frmClientesPendientes" << 0 << QSize(9000, 9000) << QRect(0, 5280, 9000, 3045)
            << QSize(6000, 5000) << QRect(0, 5280, 6000, 3045);
        // The service screen's grid starts at 0 even with the setting at 120.
        QTest::newRow("service") << "frmPropiedadesPendientesServicio" << 120 << QSize(9000, 9000)
                                 << QRect(0, 4080, 9000, 4245) << QSize(6000, 4500)
                                 << QRect(0, 4080, 6000, 4245);
        // Beside the fields: right margin 195 and 1095 above the bottom for the buttons' row.
        QTest::newRow("modified contracts")
            << "frmConsultaContratosModificados" << 120 << QSize(12000, 9000) << QRect(5880, 2760, 5925, 5145)
            << QSize(6000, 3000) << QRect(5880, 2760, 5925, 5145);
    }
    void resize() {
        QFETCH(QString, screen);
        QFETCH(int, clientsGridLeft);
        QFETCH(QSize, inner);
        QFETCH(QRect, grid);
        QFETCH(QSize, shrunk);
        QFETCH(QRect, gridShrunk);
        // The setting goes in through the fixture, so the screen opens with it.
        toolkit::AppSettings settings;
        settings.clientsGridLeft = clientsGridLeft;
        ReviewFixture f(TempDatabase::Contents::Demo, settings);
        ReviewScreen &s = f.open(screen);
        // px converts twips to pixels, so the window's inner size is given in the same units as
        // the design.
        s.window()->resize(px(inner.width()), px(inner.height()));
        QCOMPARE(s.gridTwips(), grid);
        // Checks both the twips rectangle the screen computes and the widget geometry it actually
        // sets.
        QCOMPARE(s.ui().grid->geometry(), toolkit::rectTw(grid.x(), grid.y(), grid.width(), grid.height()));
        s.window()->resize(px(shrunk.width()), px(shrunk.height()));
        QCOMPARE(s.gridTwips(), gridShrunk);
        QCOMPARE(f.runtime->shownMessages().size(), size_t{0});
    }

    // One "validate" row per DataAction value from 0 to Unload, each expecting the busy pointer to
    // stay on. The four follow-up steps each expect it off again.
    void pointer_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("busy");
        for (int action = 0; action <= int(toolkit::DataAction::Unload); ++action)
            QTest::addRow("validate %d", action) << "validate" << action << true;
        QTest::newRow("reposition after validate") << "reposition" << 0 << false;
        QTest::newRow("arrow pressed") << "arrow" << 0 << false;
        QTest::newRow("back button") << "back" << 0 << false;
        QTest::newRow("close box") << "close" << 0 << false;
    }
    void pointer() {
        QFETCH(QString, step);
        QFETCH(int, action);
        QFETCH(bool, busy);
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmPropiedadesPendientesTasacion"));
        toolkit::RecordModel &records = s.records();
        // The validating signal alone must turn the busy pointer on, whatever the action.
        emit records.validating(toolkit::DataAction(action));
        QVERIFY(f.runtime->busy());
        // "validate" rows match no branch and leave the pointer as validating set it.
        if (step == QLatin1String("reposition"))
            emit records.repositioned();
        else if (step == QLatin1String("arrow"))
            press(s, "Siguiente");
        else if (step == QLatin1String("back"))
            testsupport::userClick(s.ui().backButton);
        else if (step == QLatin1String("close"))
            s.window()->close();
        QCOMPARE(f.runtime->busy(), busy);
        // Only the back button and the close box unload the screen.
        QCOMPARE(s.isLoaded(), step != QLatin1String("back") && step != QLatin1String("close"));
    }

    // Edad (field 8) is numeric, so "abc" makes the move fail with a data error.
    void dataErrorShowsMessageAndKeepsEdit() {
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        const QString key = s.ui().text(0)->text();
        s.ui().text(8)->setText(QStringLiteral("abc")); // Edad is a number
        press(s, "Siguiente");
        QCOMPARE(f.runtime->shownMessages().size(), size_t{1});
        const toolkit::Message m = f.runtime->shownMessages().back();
        const QString prefix = QStringLiteral("Data error event hit err:");
        // The message must start with the prefix and continue with a non-space character directly
        // after the colon, so an error text is really appended.
        QVERIFY2(m.text.startsWith(prefix) && m.text.size() > prefix.size() && m.text[prefix.size()] != ' ',
                 qPrintable(m.text));
        QVERIFY(m.buttons == toolkit::Buttons::Ok && m.icon == toolkit::Icon::None);
        QCOMPARE(m.title, f.runtime->title());
        // The bar stays on the row and the typed text stays for the user to correct.
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: 1"));
        // The bar, the key and the typed text show the move did not happen and the input is kept.
        // The busy pointer is cleared despite the failure.
        QCOMPARE(s.ui().text(0)->text(), key);
        QCOMPARE(s.ui().text(8)->text(), QStringLiteral("abc"));
        QVERIFY(!f.runtime->busy());
        s.ui().text(8)->setText(QStringLiteral("41"));
        press(s, "Siguiente");
        // Once corrected, the same move goes through and stores 41 for the same client.
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: 2"));
        QCOMPARE(f.text("SELECT Edad FROM clientes WHERE NumeroCliente=" + key.toStdString()),
                 QStringLiteral("41"));
    }

    // Closing with a value the file refuses: the message, then the screen stays open with the value for
    // the user to correct; corrected, it closes and the value is stored.
    void refusedEditKeepsTheScreenOpen_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("close box") << true;
        QTest::newRow("back button") << false;
    }
    // close is the user's action for the row. processEvents lets any deferred part of closing run
    // before the checks.
    void refusedEditKeepsTheScreenOpen() {
        QFETCH(bool, closeBox);
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        const std::string key = s.ui().text(0)->text().toStdString();
        const auto close = [&] {
            if (closeBox)
                s.window()->close();
            else
                testsupport::userClick(s.ui().backButton);
            QApplication::processEvents();
        };
        s.ui().text(8)->setText(QStringLiteral("abc")); // Edad is a number
        close();
        QCOMPARE(f.runtime->shownMessages().size(), size_t{1});
        QVERIFY(f.lastMessage().startsWith(QStringLiteral("Data error event hit err:")));
        // After the refused value the screen is still loaded and visible, the text is kept, and
        // the program has not ended.
        QVERIFY(s.isLoaded() && s.isVisible());
        QCOMPARE(s.ui().text(8)->text(), QStringLiteral("abc"));
        QVERIFY(!f.runtime->ended());
        s.ui().text(8)->setText(QStringLiteral("52"));
        // With a valid age the same close succeeds, unloads the screen and stores 52.
        close();
        QVERIFY(!s.isLoaded());
        QCOMPARE(f.text("SELECT Edad FROM clientes WHERE NumeroCliente=" + key), QStringLiteral("52"));
    }

    void emptyQueueShowsRecordZero() {
        // A data bar that has never been repositioned shows a single space.
        toolkit::DataBar fresh;
        QCOMPARE(fresh.caption(), QStringLiteral(" ")); // until the first reposition
        ReviewFixture f(TempDatabase::Contents::Empty);
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: 0"));
        // With no entries the grid holds only the new-entry row, the bar reads "Record: 0" and the
        // boxes are empty.
        QCOMPARE(s.ui().grid->model()->rowCount(), 1); // only the new row
        QCOMPARE(s.ui().text(0)->text(), QString());
    }

    // Each row pairs a menu section code with the screen it opens.
    void menuOpensReviewScreens_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("screen");
        QTest::newRow("2") << 2 << "frmContratosPendientes";
        QTest::newRow("4") << 4 << "frmClientesPendientes";
        QTest::newRow("6") << 6 << "frmPropiedadesPendientesServicio";
        QTest::newRow("8") << 8 << "frmConsultaContratosModificados";
        QTest::newRow("9") << 9 << "frmPropiedadesPendientesTasacion";
    }
    void menuOpensReviewScreens() {
        QFETCH(int, code);
        QFETCH(QString, screen);
        testsupport::TempSettings settings;
        app::AccessCodes codes;
        ReviewFixture f;
        app::AppForms forms(*f.runtime, codes);
        // The screens made here are kept for the whole test, so the runtime can find them by name.
        const auto screens = review::makeReviewScreens(*f.runtime);
        forms.principal.show();
        // The code is set on the principal form before its accept button is clicked, just as the
        // menu would use it.
        forms.principal.sectionCode = static_cast<std::uint8_t>(code);
        testsupport::userClick(forms.principal.ui().acceptButton);
        // The runtime looks the form up by name. dynamic_cast gives null if it is missing or not a
        // ReviewScreen, and the next check fails on that.
        auto *s = dynamic_cast<ReviewScreen *>(f.runtime->form(screen));
        QVERIFY(s && s->isVisible());
        QCOMPARE(s->ui().dataBar->caption(), QStringLiteral("Record: 1"));
        // Open already: the menu only brings it to the front, keeping its place in the queue.
        press(*s, "Último");
        const QString last = s->ui().dataBar->caption();
        // A second accept on an open screen must not move it, so the bar keeps the caption of the
        // last record.
        testsupport::userClick(forms.principal.ui().acceptButton);
        QCOMPARE(s->ui().dataBar->caption(), last);
        // Back: the screen goes, the menu stays and the program goes on.
        testsupport::userClick(s->ui().backButton);
        QVERIFY(!s->isLoaded());
        QVERIFY(forms.principal.isVisible());
        QVERIFY(!f.runtime->ended());
        QCOMPARE(f.runtime->shownMessages().size(), size_t{0});
    }

    void missingFileLeavesNoWindow() {
        ReviewFixture f;
        // A file in a subfolder named "otra" of the test's directory, which the test never
        // creates.
        const QString missing = f.db.dir() + QStringLiteral("/otra/bd1.mdb");
        engine::DBEngine::instance().setLocation(missing.toStdString());
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        // Opening on the missing file leaves the screen unloaded and raises one message. The
        // message names the path and the screen's queue.
        QVERIFY(!s.isLoaded());
        QCOMPARE(f.runtime->shownMessages().size(), size_t{1});
        QVERIFY2(f.lastMessage().contains(missing), qPrintable(f.lastMessage()));
        QVERIFY(f.lastMessage().contains(QStringLiteral("Clientes pendientes de aceptación")));
        // flushDeletes runs pending deferred deletions, so the check sees only the windows that
        // remain. Any visible one fails with its objectName.
        testsupport::flushDeletes();
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    }
};

// QTEST_MAIN creates the application object and runs every test slot. The moc include is needed
// because this Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestReviewScreens)
#include "test_review_screens.moc"
