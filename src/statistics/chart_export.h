#pragma once
#include <QImage>
#include <QSize>
#include <QString>

#include "statistics/statistics_queries.h"

class QPagedPaintDevice;
class QWidget;

namespace statistics {

// The size a chart is drawn at for the clipboard, a file or paper.
constexpr QSize kExportSize(900, 560);

// The chart drawn as a picture.
QImage chartImage(const ChartFigures &figures, const QString &title, QSize size = kExportSize);
// The chart's table (tab-separated text) and its picture on the clipboard.
void copyChart(const ChartFigures &figures, const QString &title);
// Saves the picture as PNG; false when the file cannot be written.
bool savePng(const ChartFigures &figures, const QString &title, const QString &path);
// Saves a PDF page: the title, the picture and the table as text (readable, searchable); false when the
// file cannot be written.
bool savePdf(const ChartFigures &figures, const QString &title, const QString &path);
// Saves the chart's table as a spreadsheet (.xlsx or .csv, by the name's ending): its header row, a row
// per category, the figures as numbers; false when the file cannot be written (none is left then).
bool saveTable(const ChartFigures &figures, const QString &title, const QString &path);
// Prints the same page on the printer the user chooses (toolkit/printer_choice.h); false when cancelled.
bool printChart(QWidget *parent, const ChartFigures &figures, const QString &title);

} // namespace statistics
