// libFuzzer target: the SQL a record source writes from its names. The input's lines name a table and
// its columns, whatever they hold (quotes, dots, keywords, comment marks); the table is made with
// bracketed names, so that its making owes nothing to the quoting under test. Whenever SQLite takes the
// table, the source's SQL must read exactly its columns, under their own names, sorted by the first.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine_error.h"
#include "engine/records/record_source.h"
#include "engine/sqlite/sqlite_util.h"
#include "engine/statement.h"

namespace {

void check(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Names for a table and up to four columns: non-empty lines without NUL or ']'; none if any line is not.
std::vector<std::string> namesOf(const std::string &input) {
    std::vector<std::string> names;
    size_t begin = 0;
    while (begin <= input.size() && names.size() < 5) {
        size_t end = input.find('\n', begin);
        if (end == std::string::npos)
            end = input.size();
        const std::string name = input.substr(begin, end - begin);
        if (name.empty() || name.find('\0') != std::string::npos || name.find(']') != std::string::npos)
            return {};
        names.push_back(name);
        begin = end + 1;
    }
    return names.size() >= 2 ? names : std::vector<std::string>{};
}

std::vector<std::string> columnNames(engine::Statement &statement) {
    std::vector<std::string> names;
    for (int i = 0; i < statement.columnCount(); ++i)
        names.push_back(statement.columnName(i));
    return names;
}

std::vector<engine::Value> firstColumn(engine::Statement &statement) {
    std::vector<engine::Value> values;
    while (statement.step())
        values.push_back(statement.column(0));
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    const std::vector<std::string> names = namesOf(std::string(reinterpret_cast<const char *>(data), size));
    if (names.empty())
        return 0;
    const std::vector<std::string> columns(names.begin() + 1, names.end());
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    std::string create = "CREATE TABLE [" + names[0] + "] (",
                insert = "INSERT INTO [" + names[0] + "] VALUES (";
    for (size_t i = 0; i < columns.size(); ++i) {
        create += (i ? ", [" : "[") + columns[i] + "]";
        insert += i ? ", ?" : "?";
    }
    try {
        engine::execute(db, create + ")", ":memory:");
    } catch (const engine::EngineError &) {
        sqlite3_close(db);
        return 0; // a name SQLite refuses, or one column twice
    }
    for (std::int64_t first : {2, 1, 3}) {
        engine::Statement row(engine::prepareOnFile(db, insert + ")", ":memory:"));
        for (size_t i = 0; i < columns.size(); ++i)
            row.bind(static_cast<int>(i) + 1, engine::Value(i == 0 ? first : -first));
        row.step();
    }
    const engine::RecordSource source(names[0], {columns[0]}, {columns[0]});
    const std::vector<engine::Value> ascending = {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}};
    const std::vector<engine::Value> descending(ascending.rbegin(), ascending.rend());
    try {
        engine::Statement all(engine::prepareOnFile(db, source.sql(engine::Backend::sqliteFile), ":memory:"));
        check(columnNames(all) == columns, "the source's columns are not the table's");
        check(firstColumn(all) == ascending, "rows not in the order column's order");
        engine::Statement some(engine::prepareOnFile(
            db, source.select({columns.back(), columns.front()}, engine::Backend::sqliteFile), ":memory:"));
        check(columnNames(some) == std::vector<std::string>{columns.back(), columns.front()},
              "a named column misread");
        engine::Statement reversed(engine::prepareOnFile(
            db, source.select({columns.front()}, engine::Backend::sqliteFile, true), ":memory:"));
        check(firstColumn(reversed) == descending, "rows not in the reverse order");
    } catch (const engine::EngineError &e) {
        std::fprintf(stderr, "%s\n", e.text().c_str());
        check(false, "the source's SQL does not run");
    }
    sqlite3_close(db);
    return 0;
}
