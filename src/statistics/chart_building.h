#pragma once
#include <QString>

#include "statistics/statistics_queries.h"

class QTableWidget;

class QChart;

namespace statistics {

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
