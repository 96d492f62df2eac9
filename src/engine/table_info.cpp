#include "engine/table_info.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

#include "engine/engine_error.h"
#include "engine/sqlite_util.h"

namespace engine {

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
    if (autoIncrementKey)
        return ColumnKind::Counter;
    if (type == "BOOLEAN" || type == "YESNO")
        return ColumnKind::YesNo;
    if (type == "DATE")
        return ColumnKind::Date;
    if (type.find("CHAR") != std::string::npos || type.find("TEXT") != std::string::npos ||
        type.find("CLOB") != std::string::npos || type.empty()) {
        const auto open = type.find('(');
        if (open != std::string::npos)
            maxLength = std::max(0, std::atoi(type.c_str() + open + 1));
        return ColumnKind::Text;
    }
    return ColumnKind::Number;
}

TableInfo readTableInfo(sqlite3 *db, const std::string &table, const std::string &file) {
    TableInfo info;
    {
        Statement find(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                       file);
        find.bind(1, table);
        if (!find.step())
            throw EngineError(err::kObjectNotFound,
                              "No se encuentra la tabla '" + table + "' en la base de datos '" + file + "'.");
        info.name = std::get<std::string>(find.column(0));
    }
    Statement columns(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)", file);
    columns.bind(1, info.name);
    while (columns.step()) {
        ColumnSpec columnSpec;
        columnSpec.table = info.name;
        columnSpec.name = std::get<std::string>(columns.column(0));
        const std::string type = std::get<std::string>(columns.column(1));
        const bool notNull = std::get<std::int64_t>(columns.column(2)) != 0;
        const bool primaryKey = std::get<std::int64_t>(columns.column(3)) != 0;
        int autoIncrement = 0;
        if (primaryKey)
            sqlite3_table_column_metadata(db, "main", info.name.c_str(), columnSpec.name.c_str(), nullptr,
                                          nullptr, nullptr, nullptr, &autoIncrement);
        if (primaryKey && sameName(type, "INTEGER"))
            info.keyColumn = static_cast<int>(info.columns.size());
        columnSpec.kind = kindOfDeclaredType(type, primaryKey && autoIncrement, columnSpec.maxLength);
        columnSpec.nullable = !notNull && !primaryKey;
        info.columns.push_back(columnSpec);
    }
    Statement links(db, "SELECT \"from\", \"table\" FROM pragma_foreign_key_list(?1)", file);
    links.bind(1, info.name);
    while (links.step())
        info.links.push_back(
            {std::get<std::string>(links.column(0)), std::get<std::string>(links.column(1))});
    return info;
}

} // namespace engine
