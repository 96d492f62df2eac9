/*
 * Describes a record source whose order ends in its key, checked at construction, and writes the
 * SQL that reads it: the select, its ORDER BY, and a seek condition for the rows beyond an entry.
 * compare() orders value vectors the way these statements sort, with no value first and text by
 * bytes. orderTerm() and orderBy() make a Postgres server follow that same order.
 */
#include "engine/records/record_source.h"

#include "engine/engine_error.h"
#include "engine/table_info.h"

namespace engine {

RecordSource::RecordSource(std::string from, std::vector<OrderColumn> order, std::vector<std::string> key,
                           std::string countedAs)
    : from_(std::move(from)), order_(std::move(order)), key_(std::move(key)),
      countedAs_(std::move(countedAs)) {
    // Order (Nombre, Id) with key (Id) passes; key (Nombre), or an empty key, throws.
    bool endsInKey = !key_.empty() && key_.size() <= order_.size();
    for (size_t i = 0; endsInKey && i < key_.size(); ++i)
        endsInKey = order_[order_.size() - key_.size() + i].name == key_[i];
    if (!endsInKey)
        throw EngineError(err::kInternal, "El orden de '" + from_ + "' no acaba en su clave.");
}

RecordSource RecordSource::queue(std::string view, std::vector<OrderColumn> sortBy,
                                 std::vector<std::string> key) {
    // Appending the key makes the order total and passes the constructor's check; countedAs is the
    // view's own name.
    sortBy.insert(sortBy.end(), key.begin(), key.end());
    std::string counted = view;
    return RecordSource(std::move(view), std::move(sortBy), std::move(key), std::move(counted));
}

std::vector<std::string> RecordSource::orderNames() const {
    std::vector<std::string> names;
    for (const OrderColumn &column : order_)
        names.push_back(column.name);
    return names;
}

// A server sorts text by its locale and puts no value last; written so that it sorts as SQLite does.
std::string RecordSource::orderTerm(const OrderColumn &column, Backend backend) const {
    return quoteIdentifier(column.name) +
           (backend == Backend::postgresServer && column.text ? " COLLATE \"C\"" : "");
}

std::string RecordSource::sql(Backend backend) const {
    return select({}, backend);
}

std::string RecordSource::select(const std::vector<std::string> &columns, Backend backend,
                                 bool reversed) const {
    std::string text;
    for (const std::string &column : columns)
        text += (text.empty() ? "SELECT " : ", ") + quoteIdentifier(column);
    return (text.empty() ? "SELECT *" : text) + " FROM " + quoteIdentifier(from_) +
           orderBy(backend, reversed);
}

std::string RecordSource::orderBy(Backend backend, bool reversed) const {
    std::string text;
    for (size_t i = 0; i < order_.size(); ++i) {
        // Reversed flips every column, mirroring the forward order; on the server, a column that
        // may hold no value puts it first ascending and last descending, as SQLite does.
        text += (i == 0 ? " ORDER BY " : ", ") + orderTerm(order_[i], backend) + (reversed ? " DESC" : "");
        // A key is never missing: left as its index has it, so that the server reads the index in order.
        if (backend == Backend::postgresServer && mayBeMissing(i))
            text += reversed ? " NULLS LAST" : " NULLS FIRST";
    }
    return text;
}

// Column by column from the last: beyond the entry in this column, or equal here and beyond it in the
// next. No value is before every value.
RecordSource::Condition RecordSource::beyond(const std::vector<Value> &entry, bool backwards, bool inclusive,
                                             Backend backend, int first) const {
    Condition condition;
    const size_t n = std::min(entry.size(), order_.size());
    std::vector<std::string> marks(n);
    // Only present values get placeholders, numbered from first so a caller can add its own after
    // them; a missing value is tested with IS NULL instead.
    for (size_t i = 0; i < n; ++i)
        if (!isNull(entry[i])) {
            condition.values.push_back(entry[i]);
            marks[i] = "?" + std::to_string(first++);
        }
    std::string rest;
    // Built from the last column outward: order (Nombre, Id), entry (Ana, 7), forward and
    // exclusive give Nombre > ?1 OR (Nombre = ?1 AND Id > ?2), with each name quoted.
    for (size_t i = n; i-- > 0;) {
        const std::string column = orderTerm(order_[i], backend);
        // Only the last column may be equal, so inclusive admits just the entry itself.
        const bool orEqual = inclusive && i + 1 == n;
        const std::string compared = column + (backwards ? " <" : " >") + (orEqual ? "= " : " ") + marks[i];
        // No value sorts first. Going backwards, it lies before any present value. From a missing
        // entry value, forward every present value is beyond and backwards none is, save the
        // missing value itself when inclusive.
        std::string past;
        if (!isNull(entry[i]))
            past = backwards && mayBeMissing(i) ? "(" + column + " IS NULL OR " + compared + ")" : compared;
        else if (!backwards)
            past = orEqual ? "1 = 1" : column + " IS NOT NULL";
        else
            past = orEqual ? column + " IS NULL" : "1 = 0";
        const std::string equal = isNull(entry[i]) ? column + " IS NULL" : column + " = " + marks[i];
        rest = rest.empty() ? past : "(" + past + " OR (" + equal + " AND " + rest + "))";
    }
    condition.sql = rest.empty() ? "1 = 1" : rest;
    return condition;
}

namespace {

// No value, then numbers by value, then text by its bytes (a column holds one kind on a backend).
int compareValues(const Value &a, const Value &b) {
    // No value ranks below numbers, and numbers rank below text.
    const auto rank = [](const Value &v) {
        return std::holds_alternative<std::monostate>(v) ? 0 : std::holds_alternative<std::string>(v) ? 2 : 1;
    };
    if (rank(a) != rank(b))
        return rank(a) < rank(b) ? -1 : 1;
    if (const auto *x = std::get_if<std::string>(&a)) {
        const int c = x->compare(std::get<std::string>(b));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // Integers and doubles compare as long double, so 2 equals 2.0.
    const auto number = [](const Value &v) {
        if (const auto *i = std::get_if<std::int64_t>(&v))
            return static_cast<long double>(*i);
        if (const auto *d = std::get_if<double>(&v))
            return static_cast<long double>(*d);
        return 0.0L;
    };
    const long double x = number(a), y = number(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace

int RecordSource::compare(const std::vector<Value> &a, const std::vector<Value> &b) {
    // Only the common prefix is compared; equal prefixes give 0 whatever the lengths.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (const int c = compareValues(a[i], b[i]))
            return c;
    return 0;
}

} // namespace engine
