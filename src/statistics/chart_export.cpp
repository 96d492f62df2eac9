/*
 * Exports a set of figures to the clipboard, a PNG, a spreadsheet, a PDF or a printer, reporting
 * failure through a false return rather than an exception. Each picture comes from chartImage,
 * which renders buildChart's chart offscreen. The PDF and the printer share paintPage, which lays
 * out title, date line, chart and table on a single page.
 */
#include "statistics/chart_export.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDate>
#include <QLocale>
#include <QMimeData>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <cmath>

#include "sheets/sheet_writer.h"
#include "statistics/chart_building.h"
#include "toolkit/printer_choice.h"

namespace statistics {

namespace {

// One page: title and date, the picture, then the table, a line per row, columns at fixed stops.
// False when the device cannot be painted on (a file that cannot be written).
bool paintPage(QPagedPaintDevice &device, const ChartFigures &figures, const QString &title) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QRect page = painter.viewport();
    // For a viewport 2126 pixels wide the scale is 2.126, so the rest of the layout can use fixed
    // sizes.
    const double scale = page.width() / 1000.0; // lay out on a page 1000 units wide
    painter.scale(scale, scale);
    const int width = 1000;
    QFont font = painter.font();
    font.setPixelSize(28);
    font.setBold(true);
    painter.setFont(font);
    int y = 0;
    painter.drawText(QRect(0, y, width, 40), Qt::AlignLeft, title);
    y += 44;
    font.setPixelSize(16);
    font.setBold(false);
    painter.setFont(font);
    const QString date = QLocale(QLocale::Spanish, QLocale::Spain)
                             .toString(QDate::currentDate(), QStringLiteral("d 'de' MMMM 'de' yyyy"));
    painter.drawText(QRect(0, y, width, 24), Qt::AlignLeft,
                     QStringLiteral("Inmobiliaria BREZO S.L. · %1").arg(date));
    y += 36;
    const QImage picture = chartImage(figures, title);
    // Keeps the image's proportions: an image 800 by 500 gets 625 units of height.
    const int pictureHeight = width * picture.height() / picture.width();
    painter.drawImage(QRect(0, y, width, pictureHeight), picture);
    y += pictureHeight + 20;
    const int columns = int(figures.columns.size()) + 1;
    // The names take 320 units and the figures share the rest: with 3 figure columns each gets 680
    // / 3 = 226, drawn 8 units narrower to leave a gap.
    const int first = 320, rest = columns > 1 ? (width - first) / (columns - 1) : 0;
    // SkipEmptyParts drops the empty string after tableText's final newline.
    const QStringList lines = tableText(figures).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int l = 0; l < lines.size(); ++l) {
        // Only the header line is bold.
        font.setBold(l == 0);
        painter.setFont(font);
        const QStringList cells = lines[l].split(QLatin1Char('\t'));
        for (int c = 0; c < cells.size(); ++c) {
            const QRect cell =
                c == 0 ? QRect(0, y, first, 22) : QRect(first + (c - 1) * rest, y, rest - 8, 22);
            painter.drawText(cell, (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, cells[c]);
        }
        y += 22;
    }
    // end reports whether painting succeeded.
    return painter.end();
}

} // namespace

QImage chartImage(const ChartFigures &figures, const QString &title, QSize size) {
    // The view takes ownership of the chart, so both are freed when this function returns.
    QChartView view(buildChart(figures, title));
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The image starts uninitialised, so it is filled white before rendering.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    view.render(&painter);
    return image;
}

void copyChart(const ChartFigures &figures, const QString &title) {
    // The clipboard takes ownership of the data. Giving both text and image lets a paste target
    // choose the table or the picture.
    auto *data = new QMimeData;
    data->setText(tableText(figures));
    data->setImageData(chartImage(figures, title));
    QApplication::clipboard()->setMimeData(data);
}

bool savePng(const ChartFigures &figures, const QString &title, const QString &path) {
    return chartImage(figures, title).save(path, "PNG");
}

// Returns false when SheetWriter throws at any step, including finish.
bool saveTable(const ChartFigures &figures, const QString &title, const QString &path) {
    std::vector<std::string> headers{figures.rowHeader};
    for (const FigureColumn &column : figures.columns)
        headers.push_back(column.header);
    try {
        sheets::SheetWriter sheet(path.toStdString(), headers, title.toStdString());
        for (size_t r = 0; r < figures.rows.size(); ++r) {
            std::vector<sheets::Cell> row{figures.rows[r]};
            for (size_t c = 0; c < figures.columns.size(); ++c) {
                const std::optional<double> value = figures.values[r][c];
                if (!value)
                    row.emplace_back();
                else if (figures.columns[c].decimals == 0 && std::nearbyint(*value) == *value)
                    row.emplace_back(static_cast<std::int64_t>(*value));
                else
                    row.emplace_back(*value);
            }
            sheet.addRow(row);
        }
        // Must be called for the file to be complete.
        sheet.finish();
        return true;
    } catch (const sheets::SheetError &) {
        return false;
    }
}

bool savePdf(const ChartFigures &figures, const QString &title, const QString &path) {
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Inmobiliaria BREZO S.L."));
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15)));
    // 300 dots per inch: paintPage scales its layout to whatever width the viewport has.
    writer.setResolution(300);
    return paintPage(writer, figures, title);
}

bool printChart(QWidget *parent, const ChartFigures &figures, const QString &title) {
    const std::unique_ptr<QPrinter> printer = toolkit::choosePrinter(parent, title);
    // No printer chosen ends here without painting.
    if (!printer)
        return false;
    printer->setDocName(title);
    return paintPage(*printer, figures, title);
}

} // namespace statistics
