#pragma once
#include <string>
#include <vector>

#include "engine/backend.h"
#include "engine/value.h"

namespace engine {

// One column of an order. Text compares by the bytes of its UTF-8 on every backend (SQLite's BINARY;
// "C" on a server, which would otherwise follow its locale), numbers by value; no value comes before
// any value.
struct OrderColumn {
    std::string name;
    bool text = false;
    OrderColumn(const char *column, bool isText = false) : name(column), text(isText) {}
    OrderColumn(std::string column, bool isText = false) : name(std::move(column)), text(isText) {}
    bool operator==(const OrderColumn &) const = default;
};

// What a data bar lists: every row and column of one view or table, in an order that ends in the
// source's key (columns whose values tell every row apart and are never missing), so that the rows
// stand in one order forwards and backwards and an entry's order values name it. A source in the
// database's own order has no key: it is read whole. It writes its own SQL, every name double-quoted
// (a view column such as "Clientes.NumeroCliente" holds a dot), for SQLite or a PostgreSQL server.
class RecordSource {
public:
    // The database's own order.
    explicit RecordSource(std::string from = {}) : from_(std::move(from)) {}
    // Ascending by `order`, the first deciding first. Throws EngineError when `key` is empty or the
    // order does not end in it.
    RecordSource(std::string from, std::vector<OrderColumn> order, std::vector<std::string> key,
                 std::string countedAs = {});
    // A queue: by `sortBy` and then by its key, its length kept in recuentos under the view's name.
    static RecordSource queue(std::string view, std::vector<OrderColumn> sortBy,
                              std::vector<std::string> key);

    const std::string &from() const { return from_; } // the view or table, as the schema names it
    const std::vector<OrderColumn> &order() const { return order_; } // empty: the database's order
    std::vector<std::string> orderNames() const;
    const std::vector<std::string> &key() const { return key_; }
    // The row of recuentos (its `vista`) that keeps the number of rows, for a queue whose length the
    // database keeps; empty for any other source.
    const std::string &countedAs() const { return countedAs_; }

    // Every column, in this order.
    std::string sql(Backend backend) const;
    // Only `columns`, in this order or, `reversed`, in the opposite one.
    std::string select(const std::vector<std::string> &columns, Backend backend, bool reversed = false) const;
    // " ORDER BY ..." (empty for the database's order).
    std::string orderBy(Backend backend, bool reversed = false) const;

    // The rows after an entry's order values (`backwards`: before it), the entry itself too when
    // `inclusive`: a condition whose values are bound from ?first on.
    struct Condition {
        std::string sql;
        std::vector<Value> values;
    };
    Condition beyond(const std::vector<Value> &entry, bool backwards, bool inclusive, Backend backend,
                     int first) const;
    // Two entries' order values compared as the order compares them: <0, 0 or >0.
    static int compare(const std::vector<Value> &a, const std::vector<Value> &b);

    bool operator==(const RecordSource &) const = default;

private:
    std::string orderTerm(const OrderColumn &column, Backend backend) const;
    bool mayBeMissing(size_t orderColumn) const { return orderColumn + key_.size() < order_.size(); }

    std::string from_;
    std::vector<OrderColumn> order_;
    std::vector<std::string> key_;
    std::string countedAs_;
};

} // namespace engine
