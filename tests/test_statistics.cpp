// The statistics window: each chart's figures against the same aggregates written plainly (counts per
// value, medians by ordered offset), on a fixture with known answers and on an empty database, on either
// backend; the tables a screen reader reads; PNG, PDF and printing; a read restarted or closed midway;
// a database that cannot be reached.
#include <QAbstractSeries>
#include <QAccessible>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDate>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLocale>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <map>

#include "data/queues.h"
#include "engine/database.h"
#include "engine/statement.h"
#include "statistics/chart_building.h"
#include "statistics/chart_export.h"
#include "statistics/statistics_form.h"
#include "support/forms_fixture.h"
#include "support/portable_sql.h"
#include "support/sheet_reading.h"
#include "support/temp_database.h"
#include "toolkit/file_choice.h"
#include "toolkit/printer_choice.h"

using statistics::ChartFigures;
using statistics::ChartKind;
using statistics::Month;
using Figures = std::vector<std::optional<double>>;

// Registers ChartKind so data rows can carry it through QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(statistics::ChartKind)

namespace {

// Adds months through one month index, year·12 + month − 1: March 2024 minus 3 gives 24287, which
// is year 24287/12 = 2023 and month 24287%12 + 1 = 12, December 2023.
Month monthsFrom(Month month, int months) {
    const int index = month.year * 12 + month.month - 1 + months;
    return {index / 12, index % 12 + 1};
}

QDate firstDay(Month month) {
    return QDate(month.year, month.month, 1);
}

Month thisMonth() {
    return {QDate::currentDate().year(), QDate::currentDate().month()};
}

// Wraps an ISO date as an SQL text literal, such as '2024-03-01'.
std::string quoted(const QDate &date) {
    return "'" + date.toString(Qt::ISODate).toStdString() + "'";
}

// Clients of several types, accepted or not, one of no type; properties in twelve provinces and one of
// none, some without appraisal (medians of odd and even counts, and of none); contracts on the first and
// last days of the shown months, across a new year, and just outside the months shown on either side.
void fillKnown(const TempDatabase &db) {
    // Seven clients: three buyers of whom two are accepted, two sellers who are not, one accepted
    // landlord, and G with no type.
    db.exec(
        "INSERT INTO clientes (TipoCliente, ClienteAceptado, Nombre) VALUES "
        "('comprador', true, 'A'), ('comprador', true, 'B'), ('comprador', false, 'C'),"
        "('vendedor', false, 'D'), ('vendedor', false, 'E'), ('arrendador', true, 'F'), (NULL, false, 'G')");
    // Each entry is type, province and appraisal. Madrid has four appraisals and one NULL (even
    // count), Barcelona three (odd count), Valencia only NULLs (no median), and one property has
    // no province; the appraisal goes into the SQL unquoted.
    const char *const properties[][3] = {
        {"piso", "Madrid", "100000"}, {"piso", "Madrid", "300000"},    {"casa", "Madrid", "200000"},
        {"casa", "Madrid", "NULL"},   {"local", "Madrid", "400000.5"}, {"piso", "Barcelona", "10"},
        {"piso", "Barcelona", "30"},  {"piso", "Barcelona", "20"},     {"casa", "Barcelona", "NULL"},
        {"piso", "Valencia", "NULL"}, {"piso", "Valencia", "NULL"},    {"casa", "Valencia", "NULL"},
        {"piso", "Sevilla", "7"},     {"piso", "Sevilla", "9"},        {"casa", "Sevilla", "8"},
        {"piso", "Zaragoza", "500"},  {"piso", "Málaga", "600"},       {"piso", "Murcia", "700"},
        {"piso", "Palma", "800"},     {"piso", "Bilbao", "900"},       {"local", "Alicante", "1000"},
        {"NULL", "Córdoba", "1100"},  {"piso", "Valladolid", "1200"},  {"piso", "NULL", "1300"},
    };
    std::string sql;
    for (const auto &p : properties) {
        // text() quotes a value unless it is the word NULL, which must reach SQL bare to mean no
        // value.
        const auto text = [](const char *v) {
            return std::string(v) == "NULL" ? std::string(v) : "'" + std::string(v) + "'";
        };
        // All properties belong to client number 1.
        sql += "INSERT INTO propiedades (NumeroCliente, TipoPropiedad, Provincia, Tasacion) VALUES (1, " +
               text(p[0]) + ", " + text(p[1]) + ", " + p[2] + ");";
    }
    db.exec(sql);
    const Month now = thisMonth();
    // The latest January shown, and the December before it.
    int january = 0;
    // Steps back from this month to the nearest January; in January it stays at 0.
    while (monthsFrom(now, -january).month != 1)
        ++january;
    // Each date sits on an edge: the first day of this month and the last day of this month, the
    // first of the latest January and the day before it (twice, with different flags), the first
    // day of the earliest shown month, and one day outside the shown range on each side, which no
    // month may count.
    const struct {
        QDate date;
        bool active, fulfilled;
    } contracts[] = {
        {firstDay(now), true, false},
        {firstDay(monthsFrom(now, 1)).addDays(-1), false, true},
        {firstDay(monthsFrom(now, -january)), true, true},
        {firstDay(monthsFrom(now, -january)).addDays(-1), false, false},
        {firstDay(monthsFrom(now, -january)).addDays(-1), true, false},
        {firstDay(monthsFrom(now, -statistics::kMonthsShown + 1)), false, true},
        {firstDay(monthsFrom(now, -statistics::kMonthsShown + 1)).addDays(-1), true, true}, // before
        {firstDay(monthsFrom(now, 1)), true, true},                                         // after
    };
    sql.clear();
    for (const auto &c : contracts)
        sql +=
            "INSERT INTO contratos (NumeroCliente, FechaAlta, ContratoActivo, ContratoCumplido) VALUES (1, " +
            quoted(c.date) + ", " + (c.active ? "true" : "false") + ", " + (c.fulfilled ? "true" : "false") +
            ");";
    // A contract with no date must fall into no month.
    sql += "INSERT INTO contratos (NumeroCliente, ContratoActivo) VALUES (2, true);"; // no date
    db.exec(sql);
}

// Turns an engine value into a double when it holds an int64 or a double; anything else, such as
// NULL, gives no value.
std::optional<double> numberOf(const engine::Value &value) {
    if (const auto *whole = std::get_if<std::int64_t>(&value))
        return double(*whole);
    if (const auto *real = std::get_if<double>(&value))
        return *real;
    return std::nullopt;
}

// A result that is not a number counts as 0.
double count(const TempDatabase &db, const std::string &sql) {
    return numberOf(db.scalar(sql)).value_or(0);
}

// The median by ordered offset: the middle appraisal, or the mean of the two middle ones.
std::optional<double> median(const TempDatabase &db, const std::string &where) {
    // Madrid's appraisals sorted are 100000, 200000, 300000 and 400000.5; the offsets (4−1)/2 = 1
    // and 4/2 = 2 give 200000 and 300000, so the median is 250000. For Barcelona, with 3, both
    // offsets are 1 and the median is 20; with no appraisals it gives no value.
    const double n = count(db, "SELECT count(*) FROM propiedades WHERE Tasacion IS NOT NULL AND " + where);
    if (n == 0)
        return std::nullopt;
    const auto at = [&](int offset) {
        return numberOf(db.scalar("SELECT Tasacion FROM propiedades WHERE Tasacion IS NOT NULL AND " + where +
                                  " ORDER BY Tasacion LIMIT 1 OFFSET " + std::to_string(offset)))
            .value();
    };
    return (at(int(n - 1) / 2) + at(int(n) / 2)) / 2;
}

std::string literal(const std::string &text) {
    return "'" + text + "'";
}

// The values by name of a chart's rows: "(sin tipo)" and "(sin provincia)" stand for no value.
std::string whereNamed(const std::string &column, const std::string &row) {
    // A row name that starts with '(' stands for no value and matches both NULL and the empty
    // string; any other name matches by equality.
    return row.front() == '(' ? "(" + column + " IS NULL OR " + column + " = '')"
                              : column + " = " + literal(row);
}

using Expected = std::vector<std::pair<std::string, Figures>>;

// What each chart should say, from plain statements; for the province chart, given the rows it named.
Expected expected(const TempDatabase &db, ChartKind kind, const ChartFigures &shown) {
    // For the category charts, the rows come from the names the chart showed, so the comparison
    // checks the figures of each shown row and their order, not which categories were chosen.
    Expected rows;
    switch (kind) {
    case ChartKind::Queues:
        // Queues has one figure per queue, the row count of its view, in the order of
        // data::kQueues.
        for (const data::Queue &queue : data::kQueues)
            rows.push_back({queue.caption, {count(db, std::string("SELECT count(*) FROM ") + queue.view)}});
        break;
    case ChartKind::ClientsByType:
        // Two figures per type: accepted clients, then clients not accepted.
        for (const std::string &type : shown.rows)
            rows.push_back({type,
                            {count(db, "SELECT count(*) FROM clientes WHERE ClienteAceptado AND " +
                                           whereNamed("TipoCliente", type)),
                             count(db, "SELECT count(*) FROM clientes WHERE NOT ClienteAceptado AND " +
                                           whereNamed("TipoCliente", type))}});
        break;
    case ChartKind::PropertiesByType:
        for (const std::string &type : shown.rows)
            rows.push_back(
                {type,
                 {count(db, "SELECT count(*) FROM propiedades WHERE " + whereNamed("TipoPropiedad", type))}});
        break;
    case ChartKind::PropertiesByProvince: {
        // named collects an OR of the named provinces' conditions, and "otras" is skipped here so
        // that it can be computed afterwards as everything those conditions do not match.
        std::string named;
        for (const std::string &province : shown.rows) {
            if (province == "otras")
                continue;
            const std::string where = whereNamed("Provincia", province);
            named += (named.empty() ? "" : " OR ") + where;
            rows.push_back({province,
                            {count(db, "SELECT count(*) FROM propiedades WHERE " + where),
                             numberOf(db.scalar("SELECT sum(Tasacion) FROM propiedades WHERE " + where)),
                             median(db, where)}});
        }
        const std::string others = "NOT (" + named + ")";
        // "otras" is expected only when some province was named and at least one property lies
        // outside the named ones; an empty database gives no such row.
        if (!named.empty() && count(db, "SELECT count(*) FROM propiedades WHERE " + others) > 0)
            rows.push_back({"otras",
                            {count(db, "SELECT count(*) FROM propiedades WHERE " + others),
                             numberOf(db.scalar("SELECT sum(Tasacion) FROM propiedades WHERE " + others)),
                             median(db, others)}});
        break;
    }
    case ChartKind::ContractsByMonth:
        // From kMonthsShown − 1 months back up to this month, oldest first. Each range is
        // half-open, from the first day up to the next month's first day, so a month's last day is
        // counted and the next month's first day is not.
        for (int i = 1 - statistics::kMonthsShown; i <= 0; ++i) {
            const Month month = monthsFrom(thisMonth(), i);
            const std::string in = "FechaAlta >= " + quoted(firstDay(month)) + " AND FechaAlta < " +
                                   quoted(firstDay(monthsFrom(month, 1)));
            // The label is the month in two digits, a slash and the year, such as "03/2024".
            rows.push_back({QStringLiteral("%1/%2")
                                .arg(month.month, 2, 10, QLatin1Char('0'))
                                .arg(month.year)
                                .toStdString(),
                            {count(db, "SELECT count(*) FROM contratos WHERE " + in),
                             count(db, "SELECT count(*) FROM contratos WHERE ContratoActivo AND " + in),
                             count(db, "SELECT count(*) FROM contratos WHERE ContratoCumplido AND " + in)}});
        }
        break;
    }
    return rows;
}

// Pairs each shown row name with its figures in the same shape as expected(), so the two compare
// with ==.
Expected shownRows(const ChartFigures &figures) {
    Expected rows;
    for (size_t r = 0; r < figures.rows.size(); ++r)
        rows.push_back({figures.rows[r], figures.values[r]});
    return rows;
}

// Writes rows as "name 1.00 -; ..." with two decimals and "-" for no value, for failure messages.
QString describe(const Expected &rows) {
    QStringList lines;
    for (const auto &[name, values] : rows) {
        QStringList cells{QString::fromStdString(name)};
        for (const auto &v : values)
            cells << (v ? QString::number(*v, 'f', 2) : QStringLiteral("-"));
        lines << cells.join(QLatin1Char(' '));
    }
    return lines.join(QStringLiteral("; "));
}

// What a poppler-utils tool says, spaces simplified.
QString pdfText(const QString &pdf) {
    // pdftotext writes the PDF's text as UTF-8 to stdout ("-"); simplified() collapses line breaks
    // and runs of spaces, so text broken across lines still matches with contains().
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// The window on a database, shown and read through.
struct Window {
    // runtime is declared before form, and members are built in that order, so the runtime exists
    // when the form is built from it.
    std::unique_ptr<toolkit::Runtime> runtime = testsupport::headlessRuntime();
    statistics::StatisticsForm form{*runtime, engine::DBEngine::instance()};

    // Points the shared engine at the database first, then shows the form and waits up to 120
    // seconds for readingDone. The spy is made before show() so that an early signal is still
    // caught; a timeout only warns, and the checks that follow fail.
    explicit Window(const std::string &location) {
        engine::DBEngine::instance().setLocation(location);
        QSignalSpy done(&form, &statistics::StatisticsForm::readingDone);
        form.show();
        if (!done.wait(120000))
            qWarning("the figures never came");
    }
    // The engine is a single instance that outlives each window, so the connection it keeps is
    // released here.
    ~Window() { engine::DBEngine::instance().releaseKeptConnection(); }
};

} // namespace

class TestStatistics : public QObject {
    Q_OBJECT
private slots:
    // QProcess::execute returns a negative value when the program cannot be run, so the whole test
    // case fails at once rather than in each PDF check.
    void initTestCase() {
        if (QProcess::execute(QStringLiteral("pdftotext"), {QStringLiteral("-v")}) < 0)
            QFAIL("pdftotext (poppler-utils) is needed: bash scripts/setup.sh installs it");
    }
    void cleanup() { testsupport::flushDeletes(); }

    // Each chart says what the plain statements say, and its table the same, number by number.
    void figuresAreTheAggregates_data() {
        // Each chart runs twice: on the filled database with known answers and on an empty one.
        QTest::addColumn<ChartKind>("kind");
        QTest::addColumn<bool>("filled");
        for (const statistics::ChartDesign &design : statistics::charts()) {
            QTest::addRow("%s, known", design.name) << design.kind << true;
            QTest::addRow("%s, empty", design.name) << design.kind << false;
        }
    }
    void figuresAreTheAggregates() {
        QFETCH(ChartKind, kind);
        QFETCH(bool, filled);
        TempDatabase db;
        if (filled)
            fillKnown(db);
        Window w(db.pathStd());
        // An empty list of shown messages means the read reported no error.
        QVERIFY(w.runtime->shownMessages().empty());
        const std::optional<ChartFigures> &figures = w.form.figures(kind);
        QVERIFY(figures);
        const Expected want = expected(db, kind, *figures);
        const Expected got = shownRows(*figures);
        QVERIFY2(got == want, qPrintable(describe(got) + QStringLiteral("\nwanted: ") + describe(want)));

        const statistics::ChartControls &c = w.form.ui().chart(kind);
        // nothing is true only when no charted column of any row is above zero; only then must the
        // state label say "sin datos". Columns that are not charted do not count.
        const bool nothing = std::all_of(want.begin(), want.end(), [&](const auto &row) {
            for (size_t col = 0; col < figures->columns.size(); ++col)
                if (figures->columns[col].charted && row.second[col].value_or(0) > 0)
                    return false;
            return true;
        });
        QCOMPARE(c.state->text(), nothing ? QStringLiteral("sin datos") : QString());
        if (kind == ChartKind::PropertiesByProvince && filled) {
            // Ten named, the rest as "otras", none of them larger than a named one.
            QCOMPARE(figures->rows.size(), size_t(statistics::kProvincesNamed + 1));
            QCOMPARE(figures->rows.back(), std::string("otras"));
        }
        if (kind == ChartKind::ClientsByType || kind == ChartKind::PropertiesByType) {
            // Every value of the data is listed once.
            double total = 0;
            // Adding every figure of every row must give the table's row count (7 clients, 24
            // properties). This shows that each record, including those with NULL or empty type,
            // lands in exactly one row.
            for (const auto &row : want)
                for (const auto &v : row.second)
                    total += v.value_or(0);
            QCOMPARE(total, count(db, kind == ChartKind::ClientsByType ? "SELECT count(*) FROM clientes"
                                                                       : "SELECT count(*) FROM propiedades"));
        }

        // The table: a row per category, the numbers as shown and as held.
        const QLocale spanish(QLocale::Spanish, QLocale::Spain);
        // The table has one row per category and one more column than the figures, the first for
        // the names.
        QCOMPARE(c.table->rowCount(), int(want.size()));
        QCOMPARE(c.table->columnCount(), int(figures->columns.size()) + 1);
        for (int r = 0; r < c.table->rowCount(); ++r) {
            QCOMPARE(c.table->item(r, 0)->text().toStdString(), want[size_t(r)].first);
            for (int col = 1; col < c.table->columnCount(); ++col) {
                const std::optional<double> &value = want[size_t(r)].second[size_t(col - 1)];
                const QTableWidgetItem *item = c.table->item(r, col);
                // The held number is in Qt::UserRole; a missing figure leaves that role unset and
                // the text empty.
                QCOMPARE(item->data(Qt::UserRole).isValid(), value.has_value());
                if (!value) {
                    QVERIFY(item->text().isEmpty());
                    continue;
                }
                QCOMPARE(item->data(Qt::UserRole).toDouble(), *value);
                bool ok = false;
                // The shown text is parsed with the Spanish locale (comma decimals, dot group
                // marks), so "250.000,00" reads back as 250000.
                QCOMPARE(spanish.toDouble(item->text(), &ok), *value);
                QVERIFY(ok);
            }
        }
        // A screen reader finds the table by its name, and the chart says where its figures are.
        QVERIFY(c.table->accessibleName().contains(QString::fromUtf8(statistics::designOf(kind).title)));
        QVERIFY(c.chart->accessibleDescription().contains(QStringLiteral("tabla")));
        // tableButton switches between the chart page and the table page, so two clicks return to
        // the chart.
        testsupport::userClick(c.tableButton);
        QCOMPARE(c.pages->currentWidget(), static_cast<QWidget *>(c.table));
        testsupport::userClick(c.tableButton);
        QCOMPARE(c.pages->currentWidget(), static_cast<QWidget *>(c.chart));
    }

    // Each row of the charts' table: its statements run on the filled database and return rows, its
    // columns are those the read fills, its frame has a place of its own in the window's grid, and its
    // bars lie as the row says.
    void everyChartRowHolds_data() {
        // One row per chart design.
        QTest::addColumn<ChartKind>("kind");
        for (const statistics::ChartDesign &design : statistics::charts())
            QTest::addRow("%s", design.name) << design.kind;
    }
    // Checks a chart's design entry against its statements, its read figures, the grid placement
    // of every other design and the bars it builds.
    void everyChartRowHolds() {
        QFETCH(ChartKind, kind);
        const statistics::ChartDesign &design = statistics::designOf(kind);
        QCOMPARE(design.kind, kind);
        TempDatabase db;
        fillKnown(db);
        auto database = db.open();
        // Each statement is prepared, bound by position starting at 1, and must give at least one
        // row on the filled database.
        const std::vector<statistics::Query> queries = statistics::queriesOf(*database, kind, thisMonth());
        QVERIFY(!queries.empty());
        for (const statistics::Query &query : queries) {
            engine::Statement statement(*database, query.sql);
            for (size_t i = 0; i < query.values.size(); ++i)
                statement.bind(int(i) + 1, query.values[i]);
            QVERIFY2(statement.step(), query.sql.c_str());
        }
        // Every row of figures has one value per column.
        const ChartFigures figures = statistics::readFigures(*database, kind, thisMonth());
        QCOMPARE(figures.kind, kind);
        QCOMPARE(figures.rowHeader, std::string(design.rowHeader));
        QVERIFY(!figures.columns.empty());
        QVERIFY(!figures.rows.empty());
        for (const auto &row : figures.values)
            QCOMPARE(row.size(), figures.columns.size());

        // No two designs share a name, and designs on the same grid row must not overlap. Spans
        // are half-open: one at column 0 with span 2 and one at column 2 are apart, because 2 >= 0
        // + 2.
        for (const statistics::ChartDesign &other : statistics::charts()) {
            if (other.kind == kind)
                continue;
            QVERIFY(std::string(other.name) != design.name);
            const bool sameRow = other.place.row == design.place.row;
            const bool apart = other.place.column >= design.place.column + design.place.columnSpan ||
                               design.place.column >= other.place.column + other.place.columnSpan;
            QVERIFY2(!sameRow || apart, other.name);
        }
        // buildChart's chart is held by a unique_ptr here; it must have one series, with
        // horizontal bars exactly when the design says barsAcross.
        std::unique_ptr<QChart> chart(statistics::buildChart(figures, QString()));
        QCOMPARE(chart->series().size(), 1);
        QCOMPARE(chart->series().front()->type() == QAbstractSeries::SeriesTypeHorizontalBar,
                 design.barsAcross);
    }

    // Copied, PNG and PDF files, and a printed page: the clipboard holds the table as tab-separated text
    // and the picture; the PDF and the page hold the title and the table as text.
    void savedAndPrinted_data() {
        // One row per chart design.
        QTest::addColumn<ChartKind>("kind");
        for (const statistics::ChartDesign &design : statistics::charts())
            QTest::addRow("%s", design.name) << design.kind;
    }
    // Saves PNG and PDF, prints, and copies, then checks that all of them hold the figures as the
    // table shows them.
    void savedAndPrinted() {
        QFETCH(ChartKind, kind);
        TempDatabase db;
        fillKnown(db);
        Window w(db.pathStd());
        const ChartFigures &figures = *w.form.figures(kind);
        QTemporaryDir out;
        const QString png = out.filePath(QStringLiteral("grafico.png"));
        const QString pdf = out.filePath(QStringLiteral("grafico.pdf"));
        const QString printed = out.filePath(QStringLiteral("impreso.pdf"));
        w.form.saveChart(kind, png);
        w.form.saveChart(kind, pdf);
        // The printer provider is swapped for one that prints to a PDF file, so the print button
        // needs no dialog and leaves a file to read; the earlier provider is restored right after
        // the click.
        const toolkit::PrinterProvider previous =
            toolkit::setPrinterProvider([&](QWidget *, const QString &) {
                auto printer = std::make_unique<QPrinter>();
                printer->setOutputFormat(QPrinter::PdfFormat);
                printer->setOutputFileName(printed);
                return printer;
            });
        testsupport::userClick(w.form.ui().chart(kind).printButton);
        toolkit::setPrinterProvider(previous);
        testsupport::userClick(w.form.ui().chart(kind).copyButton);
        QVERIFY(w.runtime->shownMessages().empty());

        // The clipboard text is a header line and one tab-separated line per row, with each figure
        // as figureText gives it for its column's decimals.
        const QStringList copied =
            QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(copied.size(), int(figures.rows.size()) + 1);
        for (size_t r = 0; r < figures.rows.size(); ++r) {
            const QStringList cells = copied[int(r) + 1].split(QLatin1Char('\t'));
            QCOMPARE(cells.size(), int(figures.columns.size()) + 1);
            QCOMPARE(cells[0].toStdString(), figures.rows[r]);
            for (size_t c = 0; c < figures.columns.size(); ++c)
                QCOMPARE(cells[int(c) + 1],
                         statistics::figureText(figures.values[r][c], figures.columns[c].decimals));
        }
        // The copied picture has the same fixed export size as the saved PNG.
        QCOMPARE(QApplication::clipboard()->image().size(), statistics::kExportSize);

        const QImage image(png);
        QCOMPARE(image.size(), statistics::kExportSize);
        const QString title = QString::fromUtf8(statistics::designOf(kind).title);
        // Both the saved PDF and the printed one must contain the title and every cell of
        // tableText, row name and figures alike.
        for (const QString &file : {pdf, printed}) {
            const QString text = pdfText(file);
            QVERIFY2(text.contains(title), qPrintable(text));
            // Every row's name and figures, as the table shows them.
            for (const QString &line :
                 statistics::tableText(figures).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                for (const QString &cell : line.split(QLatin1Char('\t')))
                    QVERIFY2(text.contains(cell), qPrintable(cell + QStringLiteral(" not in: ") + text));
        }
    }

    // "Guardar…" with a spreadsheet's ending saves the chart's table: read back by another program, a row
    // per category with the figures as numbers (a .csv with decimal commas), and the same save dialog
    // offers both kinds besides PNG and PDF.
    void tableSavedAsSpreadsheet_data() {
        // Every chart with both spreadsheet endings.
        QTest::addColumn<ChartKind>("kind");
        QTest::addColumn<QString>("ending");
        for (const statistics::ChartDesign &design : statistics::charts())
            for (const char *ending : {".xlsx", ".csv"})
                QTest::addRow("%s%s", design.name, ending) << design.kind << QString::fromLatin1(ending);
    }
    void tableSavedAsSpreadsheet() {
        QFETCH(ChartKind, kind);
        QFETCH(QString, ending);
        TempDatabase db;
        fillKnown(db);
        Window w(db.pathStd());
        const ChartFigures &figures = *w.form.figures(kind);
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("tabla") + ending);
        toolkit::SaveRequest asked;
        // The save dialog is replaced by a provider that records the request and answers with
        // path, so the ending chosen here decides what is written.
        const toolkit::SaveFileProvider previous =
            toolkit::setSaveFileProvider([&](QWidget *, const toolkit::SaveRequest &request) {
                asked = request;
                return path;
            });
        testsupport::userClick(w.form.ui().chart(kind).saveButton);
        toolkit::setSaveFileProvider(previous);
        QVERIFY(w.runtime->shownMessages().empty());
        // Four kinds are offered, with exactly one for .xlsx and one for .csv.
        QCOMPARE(asked.kinds.size(), 4);
        QVERIFY(asked.kinds.filter(QStringLiteral("(*.xlsx)")).size() == 1);
        QVERIFY(asked.kinds.filter(QStringLiteral("(*.csv)")).size() == 1);

        const QJsonObject read = readSheet(path);
        const bool xlsx = ending == QLatin1String(".xlsx");
        // An .xlsx reads back as sheets with rows of typed cells; a .csv as a single list of rows
        // of texts.
        const QJsonArray rows = xlsx ? read.value("sheets").toArray()[0].toObject().value("rows").toArray()
                                     : read.value("rows").toArray();
        QCOMPARE(rows.size(), int(figures.rows.size()) + 1);
        // An .xlsx cell's "v" may be a number, so it is turned into text through QVariant; CSV
        // cells are already text.
        const auto text = [xlsx](const QJsonValue &cell) {
            return xlsx ? cell.toObject().value("v").toVariant().toString() : cell.toString();
        };
        QCOMPARE(text(rows[0].toArray()[0]).toStdString(), figures.rowHeader);
        for (size_t c = 0; c < figures.columns.size(); ++c)
            QCOMPARE(text(rows[0].toArray()[int(c) + 1]).toStdString(), figures.columns[c].header);
        for (size_t r = 0; r < figures.rows.size(); ++r) {
            const QJsonArray row = rows[int(r) + 1].toArray();
            QCOMPARE(text(row[0]).toStdString(), figures.rows[r]);
            for (size_t c = 0; c < figures.columns.size(); ++c) {
                const std::optional<double> &value = figures.values[r][c];
                const QJsonValue cell = row[int(c) + 1];
                if (xlsx) {
                    const QString type = cell.toObject().value("t").toString();
                    // A figure with no fraction must read back as "int", any other as "float", and
                    // a missing one as "none": 250000 gives "int", 400000.5 gives "float".
                    QCOMPARE(type, value ? (*value == std::floor(*value) ? QStringLiteral("int")
                                                                         : QStringLiteral("float"))
                                         : QStringLiteral("none"));
                    if (value)
                        QCOMPARE(cell.toObject().value("v").toDouble(), *value);
                } else if (!value) {
                    QVERIFY(cell.toString().isEmpty());
                } else {
                    // CSV figures carry a decimal comma and no dot, so they have no group marks;
                    // with the comma turned into a dot the text parses to the held value.
                    QVERIFY2(!cell.toString().contains(QLatin1Char('.')), qPrintable(cell.toString()));
                    QCOMPARE(QString(cell.toString()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(),
                             *value);
                }
            }
        }
    }

    // A second "Actualizar" while reading, and closing the window midway, leave one read whose figures
    // are whole; the window goes on answering.
    void readRestartedOrClosedMidway() {
        // Two quick clicks start a read and restart it, unload() drops the form mid-read, and
        // show() loads it again; the spy must then see one readingDone.
        TempDatabase db;
        fillKnown(db);
        Window w(db.pathStd());
        QSignalSpy done(&w.form, &statistics::StatisticsForm::readingDone);
        testsupport::userClick(w.form.ui().refreshButton);
        testsupport::userClick(w.form.ui().refreshButton);
        w.form.unload(); // the close box, while reading
        QVERIFY(!w.form.isLoaded());
        w.form.show();
        QVERIFY(done.wait(120000));
        // The short wait lets late signals of the stopped reads arrive, so that any figures they
        // left behind would show up in the checks below.
        QTest::qWait(50); // late signals of the stopped reads, if any, come and go
        for (const statistics::ChartDesign &design : statistics::charts()) {
            QVERIFY(w.form.figures(design.kind));
            QCOMPARE(shownRows(*w.form.figures(design.kind)),
                     expected(db, design.kind, *w.form.figures(design.kind)));
        }
        QVERIFY(w.runtime->shownMessages().empty());
        // A further read is started and left running as the test ends.
        testsupport::userClick(w.form.ui().refreshButton);
        // Gone while reading: the thread is stopped and waited for.
    }

    // A screen reader finds each chart's table by its name once shown, and reads its figures cell by cell;
    // every button is named, without access-key marks, and can be pressed.
    void screenReaderReadsTheTables() {
        // Walks the accessibility tree of the whole window to find the tables and push buttons a
        // screen reader would see.
        TempDatabase db;
        fillKnown(db);
        Window w(db.pathStd());
        // Every chart is switched to its table page, because tables still hidden are not
        // collected.
        for (const statistics::ChartDesign &design : statistics::charts())
            testsupport::userClick(w.form.ui().chart(design.kind).tableButton);
        std::map<QString, QAccessibleInterface *> tables;
        QStringList buttons;
        // walk visits each node recursively: visible tables are kept by name, and every push
        // button's name is collected and must offer the press action.
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            if (node->role() == QAccessible::Table && !node->state().invisible)
                tables[node->text(QAccessible::Name)] = node;
            if (node->role() == QAccessible::PushButton) {
                buttons << node->text(QAccessible::Name);
                QVERIFY(node->actionInterface()->actionNames().contains(
                    QAccessibleActionInterface::pressAction()));
            }
            for (int i = 0; i < node->childCount(); ++i)
                if (QAccessibleInterface *child = node->child(i))
                    walk(child);
        };
        walk(QAccessible::queryAccessibleInterface(w.form.window()));
        // Each button name must be non-empty and free of '&' access-key marks.
        for (const QString &name : buttons)
            QVERIFY2(!name.isEmpty() && !name.contains(QLatin1Char('&')), qPrintable(name));
        for (const statistics::ChartDesign &design : statistics::charts()) {
            const QString title = QString::fromUtf8(design.title);
            // Each chart must have a "Ver gráfico: " button and a visible table named "Tabla: "
            // with its title.
            QVERIFY(buttons.contains(QStringLiteral("Ver gráfico: %1").arg(title)));
            QVERIFY2(tables.count(QStringLiteral("Tabla: %1").arg(title)), qPrintable(title));
            QAccessibleTableInterface *table =
                tables[QStringLiteral("Tabla: %1").arg(title)]->tableInterface();
            QVERIFY(table);
            const ChartFigures &figures = *w.form.figures(design.kind);
            // The accessible table has one row per category; its first cell gives the name and the
            // others the figures as figureText formats them.
            QCOMPARE(table->rowCount(), int(figures.rows.size()));
            for (int r = 0; r < table->rowCount(); ++r) {
                QCOMPARE(table->cellAt(r, 0)->text(QAccessible::Name).toStdString(), figures.rows[size_t(r)]);
                for (int c = 0; c < int(figures.columns.size()); ++c)
                    QCOMPARE(table->cellAt(r, c + 1)->text(QAccessible::Name),
                             statistics::figureText(figures.values[size_t(r)][size_t(c)],
                                                    figures.columns[size_t(c)].decimals));
            }
        }
    }

    // Appraisals that `check` accepts, however large: the province's sum is read (no "integer overflow")
    // and exact, in the table as held and as shown.
    void hugeAppraisalsSumExactly_data() {
        // Each row gives the appraisals as SQL literals, their exact sum, and the table's text for
        // that sum.
        QTest::addColumn<QStringList>("appraisals");
        QTest::addColumn<double>("sum");    // exact in a double
        QTest::addColumn<QString>("shown"); // as the table shows it, without its group marks
        const QString fiveE18 = QStringLiteral("5000000000000000000");
        // Each 5e18 fits in an int64, but two of them exceed its maximum of 9223372036854775807,
        // so an integer sum would overflow; 1e19 is exact in a double.
        QTest::newRow("two of 5e18") << QStringList{fiveE18, fiveE18} << 1e19
                                     << QStringLiteral("10000000000000000000,00");
        QTest::newRow("largest whole number and one")
            << QStringList{QStringLiteral("9223372036854775807"), QStringLiteral("1")}
            << 9223372036854775808.0 << QStringLiteral("9223372036854775808,00");
        QTest::newRow("three of 5e18")
            << QStringList{fiveE18, fiveE18, fiveE18} << 1.5e19 << QStringLiteral("15000000000000000000,00");
    }
    void hugeAppraisalsSumExactly() {
        QFETCH(QStringList, appraisals);
        QFETCH(double, sum);
        QFETCH(QString, shown);
        TempDatabase db;
        // There is only one client, so min(NumeroCliente) gives its number to every property, and
        // all of them are in Madrid.
        std::string sql = "INSERT INTO clientes (Nombre) VALUES ('Tasado');";
        for (const QString &appraisal : appraisals)
            sql += "INSERT INTO propiedades (NumeroCliente, Provincia, Tasacion) VALUES ((SELECT "
                   "min(NumeroCliente) FROM clientes), 'Madrid', " +
                   appraisal.toStdString() + ");";
        db.exec(sql);
        Window w(db.pathStd());
        const auto &messages = w.runtime->shownMessages();
        // On failure the first shown message is printed.
        QVERIFY2(messages.empty(), qPrintable(messages.empty() ? QString() : messages.front().text));
        const std::optional<ChartFigures> &figures = w.form.figures(ChartKind::PropertiesByProvince);
        QVERIFY(figures);
        QCOMPARE(figures->rows, std::vector<std::string>{"Madrid"});
        // values[0][1] is the Madrid row's second figure, which the test holds as the province's
        // sum.
        QCOMPARE(figures->values[0][1], std::optional<double>(sum));
        // The table shows the names in column 0, so the sum is in column 2; its dot group marks
        // are removed before comparing, as in "10.000.000.000.000.000.000,00".
        QCOMPARE(w.form.ui()
                     .chart(ChartKind::PropertiesByProvince)
                     .table->item(0, 2)
                     ->text()
                     .remove(QLatin1Char('.')),
                 shown);
    }

    // A database that cannot be reached: the program's message, and the window stays usable.
    void unreachableDatabase() {
        // On a server backend the location is port 1 on the local machine with a 2-second connect
        // timeout; otherwise it is a file name in an empty temporary folder.
        QTemporaryDir dir;
        const std::string location = TempDatabase::onServer()
                                         ? std::string("host=127.0.0.1 port=1 dbname=brezo connect_timeout=2")
                                         : dir.filePath(QStringLiteral("no-existe.mdb")).toStdString();
        Window w(location);
        // Exactly one message, beginning with the program's error text, and the window stays shown
        // with "Actualizar" enabled.
        QCOMPARE(w.runtime->shownMessages().size(), size_t(1));
        QVERIFY(
            w.runtime->shownMessages().front().text.startsWith(QStringLiteral("Se ha producido el error")));
        QCOMPARE(w.form.ui().state->text(), QStringLiteral("No se pudieron leer las cifras."));
        QVERIFY(w.form.ui().refreshButton->isEnabled());
        QVERIFY(w.form.isVisible());
    }
};

// QTEST_MAIN builds a full application, which the widgets, clipboard and accessibility checks
// need.
QTEST_MAIN(TestStatistics)
#include "test_statistics.moc"
