/*
 * Builds a data bar's SELECT text from one view or table and its sort columns. queue() also
 * records the view's own name as where its row count is kept, and select() quotes each name and
 * can reverse the sort.
 */
#include "engine/record_source.h"

#include "engine/sqlite_util.h"

namespace engine {

RecordSource RecordSource::queue(std::string view, std::vector<std::string> orderBy) {
    RecordSource source{std::move(view), std::move(orderBy), {}};
    source.countedAs = source.from;
    return source;
}

std::string RecordSource::sql() const {
    return select({});
}

std::string RecordSource::select(const std::vector<std::string> &columns, bool reversed) const {
    std::string text;
    for (const std::string &column : columns)
        text += (text.empty() ? "SELECT " : ", ") + quoteIdentifier(column);
    // With no columns given, text is still empty here, so SELECT * stands in for a column list.
    text = (text.empty() ? "SELECT *" : text) + " FROM " + quoteIdentifier(from);
    // When reversed, DESC follows each order column, so orderBy {a, b} sorts by a DESC, then b
    // DESC.
    for (size_t i = 0; i < orderBy.size(); ++i)
        text += (i == 0 ? " ORDER BY " : ", ") + quoteIdentifier(orderBy[i]) + (reversed ? " DESC" : "");
    return text;
}

} // namespace engine
