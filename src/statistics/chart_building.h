#pragma once
#include <QString>

#include "statistics/statistics_queries.h"

class QTableWidget;

class QChart;

namespace statistics {

// What the window says of each chart: its title, and the name its controls are known by.
struct ChartDesign {
    ChartKind kind;
    const char *name; // objectName suffix of the chart's frame, view, table and buttons
    const char *title;
};
const ChartDesign &designOf(ChartKind kind);
extern const ChartDesign kChartDesigns[5];

// A figure as the table shows it (Spanish digits); empty for no figure.
QString figureText(const std::optional<double> &value, int decimals);

// The chart of the figures: a bar per row and charted column, with the title; an empty chart that
// says "sin datos" when there is nothing to draw. Owned by the caller.
QChart *buildChart(const ChartFigures &figures, const QString &title);
// The table of the figures: a row per category, the number itself under Qt::UserRole.
void fillTable(QTableWidget *table, const ChartFigures &figures);
// The table as tab-separated text, headers first.
QString tableText(const ChartFigures &figures);

} // namespace statistics
