/*
 * Reads facts about declared tables. It finds a column by name without regard to case, maps a
 * declared SQL type to a ColumnKind and a text length, and tells whole-number types apart. Names
 * are matched in ASCII only, so they behave the same under any locale.
 */
#include "engine/table_info.h"

#include <algorithm>
#include <cctype>

#include "engine/engine_error.h"

namespace engine {

// Returns the first match in table order.
int TableInfo::find(const std::string &column) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (sameName(columns[i].name, column))
            return static_cast<int>(i);
    return -1;
}

ColumnKind kindOfDeclaredType(const std::string &declaredType, bool autoIncrementKey, int &maxLength) {
    maxLength = 0;
    std::string type;
    for (char c : declaredType)
        type += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // An autoincrement key is a Counter whatever type it declares.
    if (autoIncrementKey)
        return ColumnKind::Counter;
    if (type == "BOOLEAN" || type == "YESNO")
        return ColumnKind::YesNo;
    if (type == "DATE")
        return ColumnKind::Date;
    // This is a substring test, so "VARCHAR(20)" and "CHARACTER VARYING(20)" both match, and an
    // empty type counts as text. atoi reads "20)" as 20, and a negative length becomes 0.
    if (type.find("CHAR") != std::string::npos || type.find("TEXT") != std::string::npos ||
        type.find("CLOB") != std::string::npos || type.empty()) {
        const auto open = type.find('(');
        if (open != std::string::npos)
            maxLength = std::max(0, std::atoi(type.c_str() + open + 1));
        return ColumnKind::Text;
    }
    // Anything else, such as "INTEGER", "REAL" or "NUMERIC", is Number.
    return ColumnKind::Number;
}

// Only whole names match: "bigint" does, but "INT(11)" does not.
bool isWholeNumberType(const std::string &declaredType) {
    for (const char *whole : {"INTEGER", "INT", "BIGINT", "SMALLINT"})
        if (sameName(declaredType, whole))
            return true;
    return false;
}

std::string quoteIdentifier(const std::string &name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

bool sameName(const std::string &a, const std::string &b) {
    // ASCII only, whatever the locale: as SQLite's own name comparison.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace engine
