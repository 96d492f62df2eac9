/*
 * Shows the agency's figures as one frame per chart design, laid out in a grid, and fills them
 * from a background worker. On load or refresh the worker gets a new run number; each chart's
 * figures come back through queued signals tagged with that run, and only results whose run equals
 * run_ are kept. Each chart's figures are kept in figures_ by ChartKind and drawn into its frame
 * as they arrive. The copy, save and print buttons work from those kept figures, not from what is
 * drawn, and do nothing while a chart's figures are still missing.
 */
#include "statistics/statistics_form.h"
#include <algorithm>

#include <QChart>
#include <QChartView>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>

#include "engine/database.h"
#include "engine/engine_error.h"
#include "statistics/chart_building.h"
#include "statistics/chart_export.h"
#include "statistics/statistics_worker.h"
#include "toolkit/controls.h"
#include "toolkit/file_choice.h"
#include "toolkit/runtime.h"
#include "toolkit/twips.h"

namespace statistics {

namespace {

// Titles are read as UTF-8 because they carry accented letters, as in "Contratos firmados por mes
// (últimos 24 meses)".
QString titleOf(ChartKind kind) {
    return QString::fromUtf8(designOf(kind).title);
}

// Object names join a prefix and the design's name, e.g. "fra" and "Colas" give "fraColas". The
// five design names differ, so each chart's widgets get distinct names.
QString nameOf(const char *prefix, ChartKind kind) {
    return QString::fromLatin1(prefix) + QString::fromLatin1(designOf(kind).name);
}

// QDate's month runs from 1 to 12, the range Month uses in plus().
Month thisMonth() {
    const QDate today = QDate::currentDate();
    return {today.year(), today.month()};
}

// A chart's frame: the chart and its table on two pages, its state and its buttons, each named by
// the chart (the buttons' accessible names say which chart they act on).
ChartControls chartFrame(QWidget *window, ChartKind kind) {
    // The title is used for the group box and for every accessible name, so a screen reader tells
    // which chart a control belongs to.
    const QString title = titleOf(kind);
    ChartControls c{};
    c.frame = new QGroupBox(title, window);
    c.frame->setObjectName(nameOf("fra", kind));
    c.pages = new QStackedWidget(c.frame);
    c.chart = new QChartView(c.pages);
    c.chart->setObjectName(nameOf("cht", kind));
    c.chart->setRenderHint(QPainter::Antialiasing);
    c.chart->setAccessibleName(QStringLiteral("Gráfico: %1").arg(title));
    c.chart->setAccessibleDescription(QStringLiteral("Imagen. Sus cifras se leen en la tabla: «Ver tabla»."));
    c.table = new QTableWidget(c.pages);
    c.table->setObjectName(nameOf("tbl", kind));
    c.table->setAccessibleName(QStringLiteral("Tabla: %1").arg(title));
    c.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c.table->verticalHeader()->hide();
    // The order of addWidget makes the chart page 0, so a new frame shows the chart. toggleTable
    // compares the current page with the chart to decide which way to switch.
    c.pages->addWidget(c.chart);
    c.pages->addWidget(c.table);
    c.state = new QLabel(c.frame);
    c.state->setObjectName(nameOf("lblEstado", kind));
    // Each button's spoken name fills %1 with the chart title, e.g. "Copiar: Clientes por tipo".
    const auto button = [&](const QString &caption, const char *name, const QString &spoken) {
        auto *b = new QPushButton(caption, c.frame);
        b->setObjectName(nameOf(name, kind));
        b->setAccessibleName(spoken.arg(title));
        return b;
    };
    c.tableButton = button(QStringLiteral("Ver tabla"), "cmdTabla", QStringLiteral("Ver tabla: %1"));
    c.copyButton = button(QStringLiteral("Copiar"), "cmdCopiar", QStringLiteral("Copiar: %1"));
    c.saveButton = button(QStringLiteral("Guardar…"), "cmdGuardar", QStringLiteral("Guardar: %1"));
    c.printButton = button(QStringLiteral("Imprimir…"), "cmdImprimir", QStringLiteral("Imprimir: %1"));
    auto *buttons = new QHBoxLayout;
    // The stretch of 1 on the state label pushes the four buttons to the right end of the row.
    buttons->addWidget(c.state, 1);
    for (QPushButton *b : {c.tableButton, c.copyButton, c.saveButton, c.printButton})
        buttons->addWidget(b);
    auto *inside = new QVBoxLayout(c.frame);
    inside->addWidget(c.pages, 1);
    inside->addLayout(buttons);
    return c;
}

} // namespace

// figures_ starts with one empty optional per chart, so indexing it by ChartKind is valid before
// any read arrives.
StatisticsForm::StatisticsForm(toolkit::Runtime &runtime, engine::DBEngine &dbEngine)
    : FormOf(runtime, QStringLiteral("frmEstadisticas")), dbEngine_(dbEngine), figures_(charts().size()) {}

StatisticsForm::~StatisticsForm() = default;

std::unique_ptr<StatisticsControls> StatisticsForm::createUi(QWidget *window) {
    toolkit::designWindow(window, QStringLiteral("Estadísticas"), toolkit::rectTw(600, 300, 16500, 13500),
                          toolkit::Border::Sizable);
    auto ui = std::make_unique<StatisticsControls>();
    auto *grid = new QGridLayout(window);
    std::vector<QWidget *> tabOrder;
    for (const ChartDesign &design : charts()) {
        const ChartControls &c = ui->charts.emplace_back(chartFrame(window, design.kind));
        grid->addWidget(c.frame, design.place.row, design.place.column, 1, design.place.columnSpan);
        // Within each frame, the tab order reaches its four buttons and then its table. The chart
        // view is left out because it has nothing to operate.
        tabOrder.insert(tabOrder.end(), {c.tableButton, c.copyButton, c.saveButton, c.printButton, c.table});
    }
    // The property charts list the most names: the middle row is the tallest.
    grid->setRowStretch(0, 2);
    // With stretches 2, 3 and 2, the middle row gets 3/7 of the spare height.
    grid->setRowStretch(1, 3);
    grid->setRowStretch(2, 2);
    ui->state = new QLabel(window);
    ui->state->setObjectName(QStringLiteral("lblEstado"));
    ui->refreshButton = new QPushButton(QStringLiteral("&Actualizar"), window);
    ui->refreshButton->setObjectName(QStringLiteral("cmdActualizar"));
    ui->backButton = new QPushButton(QStringLiteral("&Volver"), window);
    ui->backButton->setObjectName(QStringLiteral("cmdVolver"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ui->state, 1);
    bottom->addWidget(ui->refreshButton);
    bottom->addWidget(ui->backButton);
    // The bottom row goes below the three chart rows and spans both grid columns.
    grid->addLayout(bottom, 3, 0, 1, 2);
    // Refresh and back come first in the tab order, ahead of every chart's controls.
    tabOrder.insert(tabOrder.begin(), {ui->refreshButton, ui->backButton});
    setTabOrder(tabOrder);

    for (const ChartDesign &design : charts()) {
        const ChartKind kind = design.kind;
        const ChartControls &c = ui->charts[size_t(kind)];
        on(c.tableButton, &QPushButton::clicked, [this, kind] { toggleTable(kind); });
        on(c.copyButton, &QPushButton::clicked, [this, kind] { copyShownChart(kind); });
        on(c.saveButton, &QPushButton::clicked, [this, kind] { askAndSave(kind); });
        on(c.printButton, &QPushButton::clicked, [this, kind] { printShownChart(kind); });
    }
    on(ui->refreshButton, &QPushButton::clicked, [this] { refresh(); });
    // Back only hides the window; the form object and its worker stay alive.
    on(ui->backButton, &QPushButton::clicked, [this] { hide(); });
    return ui;
}

void StatisticsForm::onLoad() {
    refresh();
}

void StatisticsForm::onUnload() {
    if (worker_)
        worker_->stop(); // its late figures are dropped: they belong to an older read
    // Bumping run_ makes every result of the current read fail the run check in the handlers,
    // including signals that were already queued before the stop.
    ++run_;
}

StatisticsWorker &StatisticsForm::worker() {
    if (!worker_) {
        // The worker is created on first use and bound to the database resolved for "bd1". The
        // connections below are made only once, when it is created.
        worker_ = std::make_unique<StatisticsWorker>(dbEngine_.resolve("bd1"));
        // Queued: the figures come from the worker's thread and are shown on this one.
        connect(
            worker_.get(), &StatisticsWorker::chartRead, this,
            [this](int run, const ChartFigures &figures) { handle([&] { chartRead(run, figures); }); },
            Qt::QueuedConnection);
        connect(
            worker_.get(), &StatisticsWorker::failed, this,
            [this](int run, int number, const QString &text) { readFailed(run, number, text); },
            Qt::QueuedConnection);
        connect(
            worker_.get(), &StatisticsWorker::finished, this,
            [this](int run) { handle([&] { readFinished(run); }); }, Qt::QueuedConnection);
    }
    return *worker_;
}

void StatisticsForm::refresh() {
    // start() returns the run number that later signals carry. Storing it here makes results of
    // any earlier read fail the run check.
    run_ = worker().start(thisMonth());
    // Clearing every chart's figures sends every frame back to its waiting state below.
    for (auto &figures : figures_)
        figures.reset();
    ui().state->setText(QStringLiteral("Calculando las cifras…"));
    for (const ChartDesign &design : charts())
        showFigures(design.kind);
}

// A chart's frame as its figures stand: waiting, empty ("sin datos") or drawn, the table alike.
void StatisticsForm::showFigures(ChartKind kind) {
    const ChartControls &c = ui().chart(kind);
    const std::optional<ChartFigures> &figures = figures_[size_t(kind)];
    const bool in = figures.has_value();
    for (QPushButton *b : {c.copyButton, c.saveButton, c.printButton})
        b->setEnabled(in);
    // The current chart is taken before setChart so it can be deleted afterwards.
    QChart *old = c.chart->chart();
    if (in) {
        c.chart->setChart(buildChart(*figures, QString())); // the frame says its title
        delete old;                                         // the view gives the chart it replaced back
        // The table is refilled from the same figures, so the table page always matches the chart
        // page.
        fillTable(c.table, *figures);
        // "sin datos" appears when no charted value is above zero, e.g. 24 months with no
        // contracts.
        c.state->setText(figures->empty() ? QStringLiteral("sin datos") : QString());
        return;
    }
    if (!old->title().isEmpty()) { // the figures of an earlier read: a blank chart until the new ones come
        c.chart->setChart(new QChart);
        delete old;
    }
    // Clearing alone does not remove rows and columns, so both counts are also set to 0 to leave
    // an empty table while waiting.
    c.table->clear();
    c.table->setRowCount(0);
    c.table->setColumnCount(0);
    c.state->setText(QStringLiteral("Calculando…"));
}

void StatisticsForm::chartRead(int run, const ChartFigures &figures) {
    // Figures from a run other than the current one are dropped, for example those still queued
    // from before a refresh.
    if (run != run_)
        return;
    // The figures are stored even when the window is not loaded, but they are drawn only while it
    // is loaded.
    figures_[size_t(figures.kind)] = figures;
    if (isLoaded())
        showFigures(figures.kind);
}

void StatisticsForm::readFailed(int run, int number, const QString &text) {
    if (run != run_)
        return;
    if (isLoaded()) {
        ui().state->setText(QStringLiteral("No se pudieron leer las cifras."));
        // Charts still waiting lose their "Calculando…" text; charts whose figures already arrived
        // keep what they show.
        for (const ChartDesign &design : charts())
            if (!figures_[size_t(design.kind)])
                ui().chart(design.kind).state->setText(QString());
    }
    // The program's own message for the engine's error, as every other window shows it.
    handle([&] { throw engine::EngineError(number, text.toStdString()); });
}

void StatisticsForm::readFinished(int run) {
    if (run != run_)
        return;
    // The time is shown only when every chart has figures. After a failure some stay empty, so the
    // failure text stays in place.
    if (isLoaded() &&
        std::all_of(figures_.begin(), figures_.end(), [](const auto &f) { return f.has_value(); }))
        ui().state->setText(QStringLiteral("Cifras leídas a las %1.")
                                .arg(QTime::currentTime().toString(QStringLiteral("HH:mm"))));
    // readingDone is emitted for the current run whether or not the window is loaded.
    emit readingDone();
}

void StatisticsForm::toggleTable(ChartKind kind) {
    const ChartControls &c = ui().chart(kind);
    // showTable is true when the chart is on screen now. The first click shows the table, focuses
    // it and relabels the button "Ver gráfico"; the next click goes back.
    const bool showTable = c.pages->currentWidget() == c.chart;
    c.pages->setCurrentWidget(showTable ? static_cast<QWidget *>(c.table) : c.chart);
    c.tableButton->setText(showTable ? QStringLiteral("Ver gráfico") : QStringLiteral("Ver tabla"));
    c.tableButton->setAccessibleName(
        (showTable ? QStringLiteral("Ver gráfico: %1") : QStringLiteral("Ver tabla: %1")).arg(titleOf(kind)));
    if (showTable)
        c.table->setFocus();
}

void StatisticsForm::copyShownChart(ChartKind kind) {
    // Nothing happens while the chart's figures are missing; the button is also disabled in that
    // state.
    if (const auto &figures = figures_[size_t(kind)])
        copyChart(*figures, titleOf(kind));
}

void StatisticsForm::askAndSave(ChartKind kind) {
    if (!figures_[size_t(kind)])
        return;
    // The suggested name is the design name plus ".png", e.g. "Colas.png". The filters offer the
    // four formats that saveChart tells apart by the file ending.
    const QString path = toolkit::chooseSaveFile(
        window(), {QStringLiteral("Guardar el gráfico"),
                   QString::fromLatin1(designOf(kind).name) + QStringLiteral(".png"),
                   {QStringLiteral("Imagen PNG (*.png)"), QStringLiteral("Documento PDF (*.pdf)"),
                    QStringLiteral("Tabla en libro de Excel (*.xlsx)"),
                    QStringLiteral("Tabla en texto CSV separado por punto y coma (*.csv)")}});
    if (!path.isEmpty())
        saveChart(kind, path);
}

void StatisticsForm::saveChart(ChartKind kind, const QString &path) {
    const auto &figures = figures_[size_t(kind)];
    if (!figures)
        return;
    // The ending is matched without regard to case: "informe.PDF" is saved as PDF, and a name with
    // any other ending, or none, is saved as PNG.
    const auto endsWith = [&path](const char *ending) {
        return path.endsWith(QLatin1String(ending), Qt::CaseInsensitive);
    };
    bool saved = false;
    if (endsWith(".xlsx") || endsWith(".csv"))
        saved = saveTable(*figures, titleOf(kind), path);
    else if (endsWith(".pdf"))
        saved = savePdf(*figures, titleOf(kind), path);
    else
        saved = savePng(*figures, titleOf(kind), path);
    if (!saved)
        showMessage(QStringLiteral("No se ha podido guardar el archivo %1.").arg(path),
                    toolkit::Icon::Critical);
}

void StatisticsForm::printShownChart(ChartKind kind) {
    if (const auto &figures = figures_[size_t(kind)])
        printChart(window(), *figures, titleOf(kind));
}

} // namespace statistics
