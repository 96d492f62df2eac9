/*
 * Defines the five statistics charts as a table of designs indexed by ChartKind, and the SQL each
 * one runs. Every design has a queries function that lists its statements and a read function that
 * runs them through the engine and fills ChartFigures. readFigures first builds the figures'
 * columns from the design's series and then hands them to read, which adds one row of values per
 * category. Where the file and server backends differ (appraisal sums, month extraction from
 * dates), the SQL is chosen by db.backend().
 */
#include "statistics/statistics_queries.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "data/queues.h"
#include "engine/database.h"
#include "engine/statement.h"

namespace statistics {

namespace {

const char *const kNoType = "(sin tipo)";
const char *const kNoProvince = "(sin provincia)";
const char *const kOthers = "otras";

// Integers and reals become doubles; text, NULL and any other value become nullopt, so a missing
// figure stays blank rather than zero.
std::optional<double> number(const engine::Value &value) {
    if (const auto *whole = std::get_if<std::int64_t>(&value))
        return double(*whole);
    if (const auto *real = std::get_if<double>(&value))
        return *real;
    return std::nullopt;
}

// A value that is not text gives an empty string, which typeLabel then replaces with its
// placeholder label.
std::string text(const engine::Value &value) {
    const auto *t = std::get_if<std::string>(&value);
    return t ? *t : std::string();
}

// Every row of a statement, its values as they came.
std::vector<std::vector<engine::Value>> rowsOf(engine::Database &db, const Query &query) {
    engine::Statement statement(db, query.sql);
    // Parameters are numbered from 1, so values[0] fills ?1.
    for (size_t i = 0; i < query.values.size(); ++i)
        statement.bind(int(i) + 1, query.values[i]);
    std::vector<std::vector<engine::Value>> rows;
    while (statement.step()) {
        std::vector<engine::Value> row;
        for (int c = 0; c < statement.columnCount(); ++c)
            row.push_back(statement.column(c));
        rows.push_back(std::move(row));
    }
    return rows;
}

// The kept lengths, and the largest key of the three tables: no queue holds more rows than that, so a
// kept length beyond it is not trusted (the queue is counted instead).
Query keptLengths() {
    // The extra "SELECT 0" keeps the bound at 0 when all three tables are empty, since max over
    // only NULLs is NULL. Every row of "recuentos" carries the same bound.
    return {"SELECT \"vista\", \"filas\", (SELECT max(n) FROM (SELECT 0 AS n"
            " UNION ALL SELECT max(\"NumeroCliente\") FROM \"clientes\""
            " UNION ALL SELECT max(\"NumeroPropiedad\") FROM \"propiedades\""
            " UNION ALL SELECT max(\"NumeroContrato\") FROM \"contratos\") AS claves) FROM \"recuentos\"",
            {}};
}

// A NULL "ClienteAceptado" fails the WHEN, so such a client is counted as pending, not accepted.
Query clientsByType() {
    return {"SELECT COALESCE(\"TipoCliente\", ''),"
            " SUM(CASE WHEN \"ClienteAceptado\" THEN 1 ELSE 0 END),"
            " SUM(CASE WHEN \"ClienteAceptado\" THEN 0 ELSE 1 END)"
            " FROM \"clientes\" GROUP BY COALESCE(\"TipoCliente\", '')",
            {}};
}

Query propertiesByType() {
    return {"SELECT COALESCE(\"TipoPropiedad\", ''), count(*) FROM \"propiedades\""
            " GROUP BY COALESCE(\"TipoPropiedad\", '')",
            {}};
}

// A province's count and the sum of its appraisals. A sum of whole numbers would stop the file's read at
// 2^63 ("integer overflow"): there whole appraisals are summed in two parts (above and below 10^9, which
// no realistic number of rows can carry past 2^63) and put together exactly in C++, the fractional ones
// apart; the server sums a numeric, which does not overflow.
Query propertiesByProvince(engine::Backend backend) {
    if (backend == engine::Backend::postgresServer)
        return {"SELECT COALESCE(\"Provincia\", ''), count(*), sum(\"Tasacion\") FROM \"propiedades\""
                " GROUP BY COALESCE(\"Provincia\", '')",
                {}};
    // count("Tasacion") counts the appraised rows, which lets appraisalSum tell "nothing
    // appraised" from a sum of 0. An integer appraisal of 12345678901 adds 12 to the high part and
    // 345678901 to the low part. With truncating division and a remainder that keeps its sign, the
    // parts also rebuild negative values. Text appraisals match neither typeof and are left out.
    return {"SELECT COALESCE(\"Provincia\", ''), count(*), count(\"Tasacion\"),"
            " sum(CASE WHEN typeof(\"Tasacion\") = 'integer' THEN \"Tasacion\" / 1000000000 END),"
            " sum(CASE WHEN typeof(\"Tasacion\") = 'integer' THEN \"Tasacion\" % 1000000000 END),"
            " total(CASE WHEN typeof(\"Tasacion\") = 'real' THEN \"Tasacion\" END)"
            " FROM \"propiedades\" GROUP BY COALESCE(\"Provincia\", '')",
            {}};
}

// The sum of a row of propertiesByProvince, from its parts on a file; none when nothing is appraised.
std::optional<double> appraisalSum(const std::vector<engine::Value> &row) {
    // The server query returns three columns, so its sum is used as it is, and a NULL sum becomes
    // nullopt. The file query returns six.
    if (row.size() <= 3)
        return number(row[2]);
    // With no appraised row in the province, the sum is nullopt rather than 0.
    if (number(row[2]).value_or(0) == 0)
        return std::nullopt;
    const auto whole = [](const engine::Value &value) -> __int128 {
        const auto *n = std::get_if<std::int64_t>(&value);
        return n ? *n : 0;
    };
    // The parts are rebuilt in 128 bits, e.g. 12 and 345678901 give 12345678901, so the total
    // cannot overflow before it is converted to double.
    const __int128 wholeSum = whole(row[3]) * 1000000000 + whole(row[4]);
    return static_cast<double>(wholeSum) + number(row[5]).value_or(0);
}

// The median appraisal of each named province (at least one) and of the rest together (its group is no
// value): the middle one, or the mean of the two middle ones, of each group's appraisals in order.
Query provinceMedians(const std::vector<std::string> &named) {
    std::string list;
    std::vector<engine::Value> values;
    // One numbered placeholder is added per name, e.g. three provinces give "?1, ?2, ?3".
    for (const std::string &province : named) {
        values.emplace_back(province);
        list += (list.empty() ? "?" : ", ?") + std::to_string(values.size());
    }
    // Provinces outside the list fall to a NULL group, which is the "otras" row. A property with
    // no province is grouped as '', so it matches a named '' entry.
    const std::string group =
        "CASE WHEN COALESCE(\"Provincia\", '') IN (" + list + ") THEN COALESCE(\"Provincia\", '') END";
    // Within each group the rows kept are those numbered (n+1)/2 and (n+2)/2 in integer division.
    // For n=5 both give 3, the middle value; for n=4 they give 2 and 3, and avg takes their mean.
    return {"SELECT g, avg(t) FROM (SELECT g, t, row_number() OVER (PARTITION BY g ORDER BY t) AS r,"
            " count(*) OVER (PARTITION BY g) AS n FROM (SELECT " +
                group +
                " AS g, \"Tasacion\" AS t FROM \"propiedades\" WHERE \"Tasacion\" IS NOT NULL) AS tasadas) "
                "AS orden"
                " WHERE r IN ((n + 1) / 2, (n + 2) / 2) GROUP BY g",
            std::move(values)};
}

Month plus(Month month, int months) {
    // Months are counted from year 0, e.g. January of year Y plus -1 gives index Y*12-1, which is
    // December of year Y-1.
    const int index = month.year * 12 + (month.month - 1) + months;
    return {index / 12, index % 12 + 1};
}

std::string firstDay(Month month) {
    char text[32];
    // The date is written as "YYYY-MM-01". monthKey keeps "YYYY-MM", the same form that
    // substr(...,1,7) and to_char(...,'YYYY-MM') produce.
    std::snprintf(text, sizeof text, "%04d-%02d-01", month.year, month.month);
    return text;
}

std::string monthKey(Month month) {
    return firstDay(month).substr(0, 7);
}

// Contracts signed in each month of the window (from its first day to the next month's first), with
// how many of them are active and how many fulfilled. Dates are text on the file, dates on a server.
Query contractsByMonth(engine::Backend backend, Month current) {
    // The window runs from the first day of the month kMonthsShown-1 months before the current one
    // up to, but not including, the first day of next month. The bounds are text in that same
    // year-month-day form.
    const std::string month = backend == engine::Backend::postgresServer ? "to_char(\"FechaAlta\", 'YYYY-MM')"
                                                                         : "substr(\"FechaAlta\", 1, 7)";
    return {"SELECT " + month +
                ", count(*), SUM(CASE WHEN \"ContratoActivo\" THEN 1 ELSE 0 END),"
                " SUM(CASE WHEN \"ContratoCumplido\" THEN 1 ELSE 0 END) FROM \"contratos\""
                " WHERE \"FechaAlta\" >= ?1 AND \"FechaAlta\" < ?2 GROUP BY " +
                month,
            {firstDay(plus(current, 1 - kMonthsShown)), firstDay(plus(current, 1))}};
}

std::string typeLabel(const engine::Value &value, const char *none) {
    const std::string name = text(value);
    return name.empty() ? none : name;
}

// The rows ordered by their first charted column, largest first, then by name.
void sortLargestFirst(ChartFigures &figures) {
    // Rows are ranked by the sum of all their charted columns, with missing values taken as 0.
    // Equal totals go by name: totals B=5, A=8, C=5 give A, B, C.
    std::vector<size_t> order(figures.rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto total = [&figures](size_t row) {
        double sum = 0;
        for (size_t c = 0; c < figures.columns.size(); ++c)
            if (figures.columns[c].charted)
                sum += figures.values[row][c].value_or(0);
        return sum;
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const double ta = total(a), tb = total(b);
        return ta != tb ? ta > tb : figures.rows[a] < figures.rows[b];
    });
    // Copying first keeps the kind and columns; only rows and values are rewritten in the new
    // order.
    ChartFigures sorted = figures;
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.rows[i] = figures.rows[order[i]];
        sorted.values[i] = figures.values[order[i]];
    }
    figures = std::move(sorted);
}

void queues(engine::Database &db, Month, ChartFigures &figures) {
    std::map<std::string, std::optional<double>> kept;
    double bound = 0;
    // Each view's kept length is keyed by name. The bound is the same on every row, so keeping the
    // last one is enough.
    for (const auto &row : rowsOf(db, keptLengths())) {
        kept[text(row[0])] = number(row[1]);
        bound = number(row[2]).value_or(0);
    }
    for (const data::Queue &queue : data::kQueues) {
        // Looking up a view that "recuentos" lacks inserts nullopt, which sends that queue to a
        // real count.
        std::optional<double> length = kept[queue.view];
        // A missing, negative or impossible kept length is replaced by a count of the view. With a
        // bound of 500, a kept 900 is recounted.
        if (!length || *length < 0 || *length > bound)
            length =
                number(db.queryValue("SELECT count(*) FROM \"" + std::string(queue.view) + "\"").value());
        // Rows follow the order of data::kQueues and are not sorted.
        figures.rows.emplace_back(queue.caption);
        figures.values.push_back({length});
    }
}

void clients(engine::Database &db, Month, ChartFigures &figures) {
    for (const auto &row : rowsOf(db, clientsByType())) {
        figures.rows.push_back(typeLabel(row[0], kNoType));
        figures.values.push_back({number(row[1]), number(row[2])});
    }
    // After the rows are read they are sorted largest first, so the order the database returns
    // them in does not matter.
    sortLargestFirst(figures);
}

void properties(engine::Database &db, Month, ChartFigures &figures) {
    for (const auto &row : rowsOf(db, propertiesByType())) {
        figures.rows.push_back(typeLabel(row[0], kNoType));
        figures.values.push_back({number(row[1])});
    }
    sortLargestFirst(figures);
}

// The provinces by how many properties each has, largest first.
struct ProvinceRow {
    std::string name;
    double count;
    std::optional<double> sum;
};
std::vector<ProvinceRow> provinceCounts(engine::Database &db) {
    std::vector<ProvinceRow> rows;
    for (const auto &row : rowsOf(db, propertiesByProvince(db.backend())))
        rows.push_back({text(row[0]), number(row[1]).value_or(0), appraisalSum(row)});
    // Provinces are ordered by property count, largest first, then by name. The empty name of
    // unprovinced properties is ranked like any other.
    std::sort(rows.begin(), rows.end(), [](const ProvinceRow &a, const ProvinceRow &b) {
        return a.count != b.count ? a.count > b.count : a.name < b.name;
    });
    return rows;
}

std::vector<std::string> namedProvinces(const std::vector<ProvinceRow> &rows) {
    std::vector<std::string> named;
    // At most kProvincesNamed names are kept: the largest provinces, in rank order.
    for (size_t i = 0; i < rows.size() && i < size_t(kProvincesNamed); ++i)
        named.push_back(rows[i].name);
    return named;
}

void provinces(engine::Database &db, Month, ChartFigures &figures) {
    const std::vector<ProvinceRow> rows = provinceCounts(db);
    // With no properties, no rows are added and the chart reads as empty.
    if (rows.empty())
        return;
    const std::vector<std::string> named = namedProvinces(rows);
    std::map<std::string, std::optional<double>> medians; // "otras" under no value's key below
    std::optional<double> othersMedian;
    for (const auto &row : rowsOf(db, provinceMedians(named))) {
        if (engine::isNull(row[0]))
            othersMedian = number(row[1]);
        else
            medians[text(row[0])] = number(row[1]);
    }
    double othersCount = 0;
    std::optional<double> othersSum;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i < named.size()) {
            figures.rows.push_back(rows[i].name.empty() ? kNoProvince : rows[i].name);
            // A named province with no appraised property returns no median row, so the lookup
            // inserts and gives nullopt.
            figures.values.push_back({rows[i].count, rows[i].sum, medians[rows[i].name]});
        } else {
            othersCount += rows[i].count;
            if (rows[i].sum)
                othersSum = othersSum.value_or(0) + *rows[i].sum;
        }
    }
    // The "otras" row appears only when some provinces were not named.
    if (rows.size() > named.size()) {
        figures.rows.emplace_back(kOthers);
        figures.values.push_back({othersCount, othersSum, othersMedian});
    }
}

void contracts(engine::Database &db, Month current, ChartFigures &figures) {
    std::map<std::string, std::vector<std::optional<double>>> byMonth;
    for (const auto &row : rowsOf(db, contractsByMonth(db.backend(), current)))
        byMonth[text(row[0])] = {number(row[1]), number(row[2]), number(row[3])};
    // Every month of the window gets a row, oldest first and labelled "MM/YYYY". A month with no
    // contracts shows three zeros rather than nothing.
    for (int i = 1 - kMonthsShown; i <= 0; ++i) {
        const Month month = plus(current, i);
        char label[32];
        std::snprintf(label, sizeof label, "%02d/%04d", month.month, month.year);
        figures.rows.emplace_back(label);
        const auto found = byMonth.find(monthKey(month));
        figures.values.push_back(found != byMonth.end() ? found->second
                                                        : std::vector<std::optional<double>>{0.0, 0.0, 0.0});
    }
}

std::vector<Query> provinceQueries(engine::Database &db, Month) {
    // Here the province counts are read to learn the named list. With no provinces the median
    // query is left out, since an empty IN list would be invalid.
    const std::vector<std::string> named = namedProvinces(provinceCounts(db));
    if (named.empty())
        return {propertiesByProvince(db.backend())};
    return {propertiesByProvince(db.backend()), provinceMedians(named)};
}

// clang-format off
constexpr ChartDesign kCharts[] = {
    {.kind = ChartKind::Queues, .name = "Colas", .title = "Colas de trabajo: entradas ahora",
     .place = {.row = 0, .column = 0, .columnSpan = 1}, .barsAcross = true,
     .rowHeader = "Cola", .series = {{.header = "Entradas", .charted = true, .decimals = 0}},
     .queries = [](engine::Database &, Month) { return std::vector<Query>{keptLengths()}; },
     .read = queues},
    {.kind = ChartKind::ClientsByType, .name = "Clientes", .title = "Clientes por tipo",
     .place = {.row = 0, .column = 1, .columnSpan = 1}, .barsAcross = true,
     .rowHeader = "Tipo de cliente", .series = {{.header = "Aceptados", .charted = true, .decimals = 0},
                                                {.header = "Pendientes", .charted = true, .decimals = 0}},
     .queries = [](engine::Database &, Month) { return std::vector<Query>{clientsByType()}; },
     .read = clients},
    {.kind = ChartKind::PropertiesByType, .name = "PropiedadesTipo", .title = "Propiedades por tipo",
     .place = {.row = 1, .column = 0, .columnSpan = 1}, .barsAcross = true,
     .rowHeader = "Tipo de propiedad", .series = {{.header = "Propiedades", .charted = true, .decimals = 0}},
     .queries = [](engine::Database &, Month) { return std::vector<Query>{propertiesByType()}; },
     .read = properties},
    {.kind = ChartKind::PropertiesByProvince, .name = "PropiedadesProvincia", .title = "Propiedades por provincia",
     .place = {.row = 1, .column = 1, .columnSpan = 1}, .barsAcross = true,
     .rowHeader = "Provincia", .series = {{.header = "Propiedades", .charted = true, .decimals = 0},
                                          {.header = "Suma de tasaciones", .charted = false, .decimals = 2},
                                          {.header = "Mediana de tasaciones", .charted = false, .decimals = 2}},
     .queries = provinceQueries,
     .read = provinces},
    // The months take a whole row.
    {.kind = ChartKind::ContractsByMonth, .name = "Contratos",
     .title = "Contratos firmados por mes (últimos 24 meses)",
     .place = {.row = 2, .column = 0, .columnSpan = 2}, .barsAcross = false,
     .rowHeader = "Mes", .series = {{.header = "Firmados", .charted = true, .decimals = 0},
                                    {.header = "Activos", .charted = true, .decimals = 0},
                                    {.header = "Cumplidos", .charted = true, .decimals = 0}},
     .queries = [](engine::Database &db, Month current) {
         // This is the only design whose queries depend on the current month, which fixes the
         // contract window.
         return std::vector<Query>{contractsByMonth(db.backend(), current)}; },
     .read = contracts},
};
// clang-format on

// A kind's row is at its index, which designOf relies on.
constexpr bool rowsInKindOrder() {
    // Every entry's kind is compared with its position. A misplaced entry fails the static_assert
    // at compile time.
    for (size_t i = 0; i < std::size(kCharts); ++i)
        if (size_t(kCharts[i].kind) != i)
            return false;
    return true;
}
static_assert(rowsInKindOrder(), "kCharts lists each ChartKind at its index");

} // namespace

bool ChartFigures::empty() const {
    // Only charted columns above zero make the chart non-empty. A province table with sums but all
    // counts 0 would still be empty. Rows shorter than the columns are checked only as far as they
    // go.
    for (const auto &row : values)
        for (size_t c = 0; c < columns.size() && c < row.size(); ++c)
            if (columns[c].charted && row[c].value_or(0) > 0)
                return false;
    return true;
}

std::span<const ChartDesign> charts() {
    return kCharts;
}

const ChartDesign &designOf(ChartKind kind) {
    // There is no range check here; the index relies on rowsInKindOrder.
    return kCharts[size_t(kind)];
}

std::vector<Query> queriesOf(engine::Database &db, ChartKind kind, Month current) {
    return designOf(kind).queries(db, current);
}

ChartFigures readFigures(engine::Database &db, ChartKind kind, Month current) {
    const ChartDesign &design = designOf(kind);
    ChartFigures figures{.kind = kind, .rowHeader = design.rowHeader, .columns = {}};
    // Series without a header are skipped, so the figures get as many columns as the design names,
    // e.g. three for provinces. The read functions push values in that same column order.
    for (const SeriesDesign &series : design.series)
        if (series.header)
            figures.columns.push_back(
                {.header = series.header, .charted = series.charted, .decimals = series.decimals});
    design.read(db, current, figures);
    return figures;
}

} // namespace statistics
