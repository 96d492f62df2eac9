#pragma once
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/backend.h"
#include "engine/value.h"

namespace engine {
class Database;
}

namespace statistics {

// A chart's name in code, for code that speaks of one chart; everything else about it is its row of kCharts.
enum class ChartKind { Queues, ClientsByType, PropertiesByType, PropertiesByProvince, ContractsByMonth };

// A column of a chart's table; `charted` columns are drawn as bars, the others are only listed.
struct FigureColumn {
    std::string header;
    bool charted;
    int decimals; // as the table shows it
};

// One chart's figures: a row per category, a value per column (none: no figure, as a median of no
// appraisals).
struct ChartFigures {
    ChartKind kind = ChartKind::Queues;
    std::string rowHeader;
    std::vector<FigureColumn> columns;
    std::vector<std::string> rows = {};
    std::vector<std::vector<std::optional<double>>> values = {}; // [row][column]

    // Nothing to draw: no row, or no charted value above zero.
    bool empty() const;
};

// A month as the contracts chart counts it.
struct Month {
    int year;
    int month; // 1..12
};

// How many months the contracts chart shows, ending with the current one.
constexpr int kMonthsShown = 24;
// How many provinces the province chart names; the rest are summed up as "otras".
constexpr int kProvincesNamed = 10;

// A statement with the values bound to ?1, ?2...
struct Query {
    std::string sql;
    std::vector<engine::Value> values;
};

// A figure column as a chart's row states it (unused places have no header).
struct SeriesDesign {
    const char *header = nullptr;
    bool charted = false;
    int decimals = 0;
};
constexpr size_t kMostSeries = 3;

// Where a chart's frame stands in the window's grid.
struct GridPlace {
    int row, column, columnSpan;
};

// One chart: everything the window, its worker, the export and the tests know of it.
struct ChartDesign {
    ChartKind kind;
    const char
        *name; // objectName suffix of the chart's frame, view, table and buttons; the saved file's name
    const char *title; // the frame's title, the exported page's and table's
    GridPlace place;
    bool barsAcross; // bars lie along the names (the first on top); else they stand in order, as months
    const char *rowHeader;
    SeriesDesign series[kMostSeries];
    // The aggregate statements behind it, in the order they run (a later one may depend on what an
    // earlier one found).
    std::vector<Query> (*queries)(engine::Database &db, Month current);
    // Fills the rows and values of figures already holding the kind, row header and columns.
    void (*read)(engine::Database &db, Month current, ChartFigures &figures);
};

// The window's charts (kCharts), in the order it shows and reads them; a kind's row is at its index.
std::span<const ChartDesign> charts();
const ChartDesign &designOf(ChartKind kind);

// The aggregate statements behind a chart, in the order they run (the province chart's second one
// depends on what the first found). Shown for the benchmark, which runs them in the sqlite3 shell.
std::vector<Query> queriesOf(engine::Database &db, ChartKind kind, Month current);

// A chart's figures, read in one statement or a few; throws engine::EngineError.
ChartFigures readFigures(engine::Database &db, ChartKind kind, Month current);

} // namespace statistics
