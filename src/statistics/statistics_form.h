#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "statistics/statistics_queries.h"
#include "toolkit/form.h"

class QChartView;
class QGroupBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace engine {
class DBEngine;
}

namespace statistics {

class StatisticsWorker;

// One chart's frame: the chart, or its table for a screen reader, and what can be done with it.
struct ChartControls {
    QGroupBox *frame;
    QStackedWidget *pages; // the chart first, the table second
    QChartView *chart;
    QTableWidget *table;
    QLabel *state;            // "Calculando…", "sin datos", or nothing
    QPushButton *tableButton; // toggles between the chart and its table
    QPushButton *copyButton;
    QPushButton *saveButton;
    QPushButton *printButton;
};

struct StatisticsControls {
    std::vector<ChartControls> charts; // by ChartKind
    const ChartControls &chart(ChartKind kind) const { return charts[size_t(kind)]; }
    QLabel *state; // the whole window's: reading, read at what time, or what went wrong
    QPushButton *refreshButton;
    QPushButton *backButton;
};

// "Estadísticas": the agency's figures as charts, read on a thread of its own (the window answers while
// they are read; each chart appears as it arrives). Opened by the director from the menu.
class StatisticsForm : public toolkit::FormOf<StatisticsControls> {
    Q_OBJECT
public:
    StatisticsForm(toolkit::Runtime &runtime, engine::DBEngine &dbEngine);
    ~StatisticsForm() override;

    // Reads every chart again (a read still running is stopped first).
    void refresh();
    // The figures a chart shows; nullopt until they arrived.
    const std::optional<ChartFigures> &figures(ChartKind kind) const { return figures_[size_t(kind)]; }
    // Saves a chart as PNG, as PDF when the name ends in ".pdf", or its table as a spreadsheet when it
    // ends in ".xlsx" or ".csv"; says so when it cannot.
    void saveChart(ChartKind kind, const QString &path);

signals:
    // Every chart of a read arrived (or the read stopped on an error).
    void readingDone();

protected:
    std::unique_ptr<StatisticsControls> createUi(QWidget *window) override;
    void onLoad() override;
    void onUnload() override;

private:
    void showFigures(ChartKind kind);
    void chartRead(int run, const ChartFigures &figures);
    void readFailed(int run, int number, const QString &text);
    void readFinished(int run);
    void toggleTable(ChartKind kind);
    void copyShownChart(ChartKind kind);
    void askAndSave(ChartKind kind);
    void printShownChart(ChartKind kind);
    StatisticsWorker &worker();

    engine::DBEngine &dbEngine_;
    std::unique_ptr<StatisticsWorker> worker_;
    int run_ = 0;                                      // the read whose figures are shown
    std::vector<std::optional<ChartFigures>> figures_; // by ChartKind
};

} // namespace statistics
