#pragma once
#include <string>
#include <vector>

#include "engine/value.h"

namespace engine {

// One base-table column as the schema declares it (see the kinds in src/data/upgrades/v2.sql).
struct ColumnSpec {
    std::string table; // as stored, e.g. "clientes"
    std::string name;  // as stored, e.g. "NumeroCliente"
    ColumnKind kind = ColumnKind::Text;
    int maxLength = 0; // text: most characters allowed, 0 for no limit
    bool nullable = true;
    bool wholeNumber = false; // a number column that takes no decimals (a link's client number)
};

// The columns of one table in table order, and the counter that keys its rows.
struct TableInfo {
    std::string name;
    std::vector<ColumnSpec> columns;
    int keyColumn = -1; // index of the INTEGER PRIMARY KEY (the row id); -1 if the table has none
    // Link columns (declared REFERENCES) and the table whose key they hold, e.g. contratos.NumeroCliente
    // -> clientes.
    struct Link {
        std::string column;
        std::string table;
    };
    std::vector<Link> links;

    int find(const std::string &column) const; // without regard to case; -1 if absent
};

// The kind a declared column type stands for, and its length for text ("VARCHAR(20)" and
// "character varying(20)" -> 20).
ColumnKind kindOfDeclaredType(const std::string &declaredType, bool autoIncrementKey, int &maxLength);
// Whether a declared type holds whole numbers only ("INTEGER", "bigint").
bool isWholeNumberType(const std::string &declaredType);

// "name" with inner quotes doubled, for identifiers read from the schema (never for user text).
std::string quoteIdentifier(const std::string &name);

// ASCII comparison without regard to case, as the database matches names.
bool sameName(const std::string &a, const std::string &b);

} // namespace engine
