/*
 * Turns ChartFigures into a Qt Charts bar chart, a filled QTableWidget, and tab-separated text,
 * with numbers written the Spanish way. buildChart makes one bar set per charted column with a
 * value per row, and puts row names on a category axis and whole-number steps on a value axis.
 * With no figures it returns a chart that only shows a centred note. fillTable and tableText cover
 * every column, charted or not, formatting each figure through figureText with its column's
 * decimals.
 */
#include "statistics/chart_building.h"
#include <algorithm>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLocale>
#include <QTableWidget>
#include <QValueAxis>
#include <cmath>

namespace statistics {

namespace {

// Decimal comma: 3.5 with 2 decimals reads "3,50".
QLocale spanish() {
    return QLocale(QLocale::Spanish, QLocale::Spain);
}

// Says "sin datos" in the middle of an empty chart, and keeps it there when the chart is resized. The
// text belongs to the chart.
void noteNoData(QChart *chart) {
    // Parented to the chart, so it is deleted with it.
    auto *text = new QGraphicsSimpleTextItem(QStringLiteral("sin datos"), chart);
    QFont font = text->font();
    font.setPointSize(14);
    text->setFont(font);
    const auto place = [chart, text] {
        // Before the first layout the plot area is empty, so the whole chart rect is used instead.
        const QRectF area = chart->plotArea().isEmpty() ? chart->rect() : chart->plotArea();
        const QRectF box = text->boundingRect();
        text->setPos(area.center() - QPointF(box.width() / 2, box.height() / 2));
    };
    // The chart is the context object, so these connections end when it is destroyed.
    QObject::connect(chart, &QChart::plotAreaChanged, chart, place);
    QObject::connect(chart, &QChart::geometryChanged, chart, place);
    place();
}

} // namespace

QString figureText(const std::optional<double> &value, int decimals) {
    // No figure gives an empty string rather than 0.
    return value ? spanish().toString(*value, 'f', decimals) : QString();
}

QChart *buildChart(const ChartFigures &figures, const QString &title) {
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setDropShadowEnabled(false);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setLocale(spanish());
    chart->setLocalizeNumbers(true);
    // No series or axes at all, just the note and no legend.
    if (figures.empty()) {
        chart->legend()->hide();
        noteNoData(chart);
        return chart;
    }
    const bool across = designOf(figures.kind).barsAcross;
    QAbstractBarSeries *series = across ? static_cast<QAbstractBarSeries *>(new QHorizontalBarSeries)
                                        : static_cast<QAbstractBarSeries *>(new QBarSeries);
    // Horizontal bars list their categories from the bottom up, so the rows are reversed to put
    // the first row at the top.
    std::vector<size_t> order;
    for (size_t r = 0; r < figures.rows.size(); ++r)
        order.push_back(across ? figures.rows.size() - 1 - r : r);
    double largest = 0;
    for (size_t c = 0; c < figures.columns.size(); ++c) {
        if (!figures.columns[c].charted)
            continue;
        auto *set = new QBarSet(QString::fromStdString(figures.columns[c].header));
        for (size_t r : order) {
            // A missing figure is drawn as a zero bar.
            const double value = figures.values[r][c].value_or(0);
            set->append(value);
            largest = std::max(largest, value);
        }
        series->append(set);
    }
    chart->addSeries(series);
    // A single set needs no legend, since the title already names it.
    if (series->count() < 2)
        chart->legend()->hide();
    auto *categories = new QBarCategoryAxis;
    for (size_t r : order)
        categories->append(QString::fromStdString(figures.rows[r]));
    // Smaller names where there are many: a name taller than its bar's room reads as "...".
    QFont small = categories->labelsFont();
    small.setPointSizeF(small.pointSizeF() * (figures.rows.size() > 10 ? 0.7 : 0.85));
    categories->setLabelsFont(small);
    if (!across)
        categories->setLabelsAngle(-90);
    // Whole numbers only, on a step of 1, 2 or 5 times a power of ten, at most some six steps.
    double step = 1;
    while (largest / step > 6)
        step *= (QString::number(step).startsWith(QLatin1Char('2')) ? 2.5 : 2);
    auto *values = new QValueAxis;
    values->setLabelsFont(small);
    values->setLabelFormat(QStringLiteral("%.0f"));
    values->setTickType(QValueAxis::TicksDynamic);
    // Anchored at 0, so ticks fall on multiples of the step.
    values->setTickAnchor(0);
    values->setTickInterval(step);
    // The top is rounded up to a whole step: for 37 with a step of 10 it is 40.
    values->setRange(0, std::ceil(largest / step) * step);
    chart->addAxis(categories, across ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(values, across ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(categories);
    series->attachAxis(values);
    return chart;
}

// Column 0 holds the row names and every figure column follows, charted or not. The items are
// selectable but not editable.
void fillTable(QTableWidget *table, const ChartFigures &figures) {
    table->clear();
    table->setColumnCount(int(figures.columns.size()) + 1);
    table->setRowCount(int(figures.rows.size()));
    QStringList headers{QString::fromStdString(figures.rowHeader)};
    for (const FigureColumn &column : figures.columns)
        headers << QString::fromStdString(column.header);
    table->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < int(figures.rows.size()); ++r) {
        auto *name = new QTableWidgetItem(QString::fromStdString(figures.rows[size_t(r)]));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(r, 0, name);
        for (int c = 0; c < int(figures.columns.size()); ++c) {
            const std::optional<double> &value = figures.values[size_t(r)][size_t(c)];
            auto *item = new QTableWidgetItem(figureText(value, figures.columns[size_t(c)].decimals));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (value)
                item->setData(Qt::UserRole, *value);
            table->setItem(r, c + 1, item);
        }
    }
    table->resizeColumnsToContents();
}

// Every line ends in a newline. With no rows a "sin datos" line follows the header: a row "Norte"
// holding 3.5 at one decimal reads "Norte\t3,5".
QString tableText(const ChartFigures &figures) {
    QStringList lines;
    QStringList header{QString::fromStdString(figures.rowHeader)};
    for (const FigureColumn &column : figures.columns)
        header << QString::fromStdString(column.header);
    lines << header.join(QLatin1Char('\t'));
    for (size_t r = 0; r < figures.rows.size(); ++r) {
        QStringList line{QString::fromStdString(figures.rows[r])};
        for (size_t c = 0; c < figures.columns.size(); ++c)
            line << figureText(figures.values[r][c], figures.columns[c].decimals);
        lines << line.join(QLatin1Char('\t'));
    }
    if (figures.rows.empty())
        lines << QStringLiteral("sin datos");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace statistics
