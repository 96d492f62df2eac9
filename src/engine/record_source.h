#pragma once
#include <string>
#include <vector>

namespace engine {

// What a data bar lists: every row and column of one view or table, sorted by some of its columns.
// It writes its own SQL, every name double-quoted (a view column such as "Clientes.NumeroCliente" holds a
// dot), in a form that SQLite and PostgreSQL both read.
struct RecordSource {
    std::string from;                 // the view or table, as the schema names it
    std::vector<std::string> orderBy; // ascending, the first deciding first; empty: the database's order
    // The row of recuentos (its `vista`) that keeps the number of rows, for a queue whose length the
    // database keeps; empty for any other source.
    std::string countedAs;

    // A queue: a view sorted by its key columns, its length kept in recuentos under the view's name.
    static RecordSource queue(std::string view, std::vector<std::string> orderBy);

    // Every column, in this order.
    std::string sql() const;
    // Only `columns`, in this order or, `reversed`, in the opposite one.
    std::string select(const std::vector<std::string> &columns, bool reversed = false) const;

    bool operator==(const RecordSource &) const = default;
};

} // namespace engine
