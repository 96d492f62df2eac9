/*
 * Finds the nearest queue entry whose columns contain a text, using one ordered one-row SQL
 * statement on a private connection, and places a found entry among a Dynaset's rows. find() runs
 * what statement() builds. interrupt() sets a flag that find() checks before, during and after the
 * step, so a cancelled search reports Stopped until resume().
 */
#include "engine/records/entry_search.h"

#include "engine/connection.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/records/dynaset.h"
#include "engine/statement.h"
#include "engine/table_info.h"
#include "engine/text/text_fold.h"

namespace engine {

// The contains function is registered because the statement built for backends other than the
// Postgres server calls it.
EntrySearch::EntrySearch(Database &db) : connection_(db.connection().openAnother()) {
    connection_->addContainsFunction();
}

EntrySearch::~EntrySearch() = default;

RecordSource::Condition EntrySearch::statement(const Query &query, Backend backend) {
    const auto list = [](const std::vector<std::string> &names) {
        std::string text;
        for (const std::string &name : names)
            text += (text.empty() ? "" : ", ") + quoteIdentifier(name);
        return text;
    };
    RecordSource::Condition where;
    if (!query.after.empty()) {
        where = query.source.beyond(query.after, query.backwards, query.fromEntry, backend, 1);
        where.sql += " AND ";
    }
    // The text's placeholder follows the ones beyond() numbered: with two present after values
    // bound as ?1 and ?2, the folded text is ?3.
    const std::string needle = "?" + std::to_string(where.values.size() + 1);
    where.values.emplace_back(std::in_place_type<std::string>, foldForSearch(query.text));
    // Each column is cast to text, with no value read as empty text; with no columns the test is
    // false and matches nothing.
    if (backend == Backend::postgresServer) {
        std::string any;
        for (const std::string &column : query.columns)
            any += (any.empty() ? "" : " OR ") + std::string("strpos(") +
                   foldSql("coalesce(cast(" + quoteIdentifier(column) + " AS text), '')") + ", " + needle +
                   ") > 0";
        where.sql += "(" + (any.empty() ? std::string("false") : any) + ")";
    } else {
        where.sql += std::string(kContainsFunction) + "(" + needle +
                     (query.columns.empty() ? "" : ", " + list(query.columns)) + ")";
    }
    // Only the order columns are read, so a found entry can serve as the next query's after; LIMIT
    // 1 in the source order, reversed when going backwards, keeps the nearest match.
    const RecordSource &source = query.source;
    where.sql = "SELECT " + list(source.orderNames()) + " FROM " + quoteIdentifier(source.from()) +
                " WHERE " + where.sql + source.orderBy(backend, query.backwards) + " LIMIT 1";
    return where;
}

EntrySearch::Result EntrySearch::find(const Query &query) {
    Result result;
    if (interrupted_) {
        result.outcome = Outcome::Stopped;
        return result;
    }
    const RecordSource::Condition prepared = statement(query, connection_->backend());
    Statement statement(*connection_, prepared.sql);
    int index = 0;
    for (const Value &value : prepared.values)
        statement.bind(++index, value);
    try {
        if (statement.step()) {
            result.outcome = Outcome::Found;
            for (int i = 0; i < statement.columnCount(); ++i)
                result.entry.push_back(statement.column(i));
        }
    } catch (const EngineError &) {
        // An error while interrupted is taken as the cancelled statement and reported as Stopped;
        // any other error reaches the caller.
        if (!interrupted_)
            throw;
        result.outcome = Outcome::Stopped;
        result.entry.clear();
        return result;
    }
    // A stop that came after the answer: the caller asked for none.
    if (interrupted_) {
        result.outcome = Outcome::Stopped;
        result.entry.clear();
    }
    return result;
}

void EntrySearch::interrupt() {
    // The flag is set first, so the error thrown by the cancelled step already sees it and is not
    // rethrown.
    interrupted_ = true;
    connection_->interrupt();
}

} // namespace engine

namespace engine {

std::optional<std::int64_t> EntrySearch::positionOf(Dynaset &rows, const RecordSource &source,
                                                    const std::vector<Value> &entry) {
    rows.loadAllKeys(); // far positions answered from memory, not by a query each
    std::vector<int> columns;
    for (const std::string &column : source.orderNames())
        columns.push_back(rows.columnIndex(column));
    // The order ends in the key, so the key values start here: order (Nombre, Id) with key (Id)
    // gives 1.
    const size_t firstKey = columns.size() - source.key().size();
    const auto entryAt = [&](std::int64_t position) -> std::optional<std::vector<Value>> {
        std::vector<Value> values;
        for (size_t i = 0; i < columns.size(); ++i) {
            values.push_back(rows.value(position, columns[i]));
            if (i >= firstKey && isNull(values.back()))
                return std::nullopt; // never missing but in a row that is gone
        }
        return values;
    };
    std::int64_t low = 0, high = rows.recordCount();
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        std::int64_t probe = middle;
        std::optional<std::vector<Value>> values;
        // Deleted rows are stepped over: with low 0, high 10 and row 5 deleted, middle 5 compares
        // row 6 instead.
        while (probe < high && !(values = entryAt(probe)))
            ++probe;
        // Everything from middle up to high is deleted, so the search continues below middle.
        if (!values) {
            high = middle;
            continue;
        }
        const int c = RecordSource::compare(*values, entry);
        if (c == 0)
            return probe;
        // The rows between middle and probe are deleted, so a greater probe lowers high to middle
        // rather than to probe.
        if (c < 0)
            low = probe + 1;
        else
            high = middle;
    }
    return std::nullopt;
}

} // namespace engine
