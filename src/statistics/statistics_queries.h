#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/backend.h"
#include "engine/value.h"

namespace engine {
class Database;
}

namespace statistics {

// The window's charts, in the order it shows them.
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

// The aggregate statements behind a chart, in the order they run (the province chart's second one
// depends on what the first found). Shown for the benchmark, which runs them in the sqlite3 shell.
std::vector<Query> queriesOf(engine::Database &db, ChartKind kind, Month current);

// A chart's figures, read in one statement or a few; throws engine::EngineError.
ChartFigures readFigures(engine::Database &db, ChartKind kind, Month current);

} // namespace statistics
