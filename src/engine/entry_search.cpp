/*
 * Finds the next row of a table, in a given key order, whose listed columns contain a search text.
 * The search runs on a second connection opened from the database's, and interrupt stops that
 * connection. sql builds a one-row keyset query that starts after (or at) the last entry's key
 * values and compares folded column text with the folded needle: by strpos on a server, and by a
 * registered contains function on the file. find binds the key values and then the needle, in the
 * same numbering. Once interrupt has been called, the current find and every later one report
 * Stopped with no entry.
 */
#include "engine/entry_search.h"

#include "engine/connection.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/sqlite_util.h"
#include "engine/statement.h"
#include "engine/text_fold.h"

namespace engine {

// Registers the contains function that sql calls on the file backend on this connection.
EntrySearch::EntrySearch(Database &db) : connection_(db.connection().openAnother()) {
    connection_->addContainsFunction();
}

EntrySearch::~EntrySearch() = default;

std::string EntrySearch::sql(const Query &query, Backend backend) {
    const auto list = [](const std::vector<std::string> &names, const std::string &suffix) {
        std::string text;
        for (const std::string &name : names)
            text += (text.empty() ? "" : ", ") + quoteIdentifier(name) + suffix;
        return text;
    };
    std::string where;
    int value = 0;
    if (!query.after.empty()) {
        std::string marks;
        for (size_t i = 0; i < query.after.size(); ++i)
            marks += (i == 0 ? "?" : ", ?") + std::to_string(++value);
        const bool single = query.after.size() == 1;
        where = (single ? list(query.order, "") : "(" + list(query.order, "") + ")") +
                (query.backwards ? " <" : " >") + (query.fromEntry ? "= " : " ") +
                (single ? marks : "(" + marks + ")") + " AND ";
    }
    // The needle takes the number after the key values, which is the order find binds them in.
    const std::string needle = "?" + std::to_string(++value);
    if (backend == Backend::postgresServer) {
        std::string any;
        for (const std::string &column : query.columns)
            any += (any.empty() ? "" : " OR ") + std::string("strpos(") +
                   foldSql("coalesce(cast(" + quoteIdentifier(column) + " AS text), '')") + ", " + needle +
                   ") > 0";
        where += "(" + (any.empty() ? std::string("false") : any) + ")";
    } else {
        where += std::string(kContainsFunction) + "(" + needle +
                 (query.columns.empty() ? "" : ", " + list(query.columns, "")) + ")";
    }
    return "SELECT " + list(query.order, "") + " FROM " + quoteIdentifier(query.from) + " WHERE " + where +
           " ORDER BY " + list(query.order, query.backwards ? " DESC" : "") + " LIMIT 1";
}

EntrySearch::Result EntrySearch::find(const Query &query) {
    Result result;
    if (interrupted_) {
        result.outcome = Outcome::Stopped;
        return result;
    }
    Statement statement(*connection_, sql(query, connection_->backend()));
    int index = 0;
    for (const Value &value : query.after)
        statement.bind(++index, value);
    // The needle is folded the same way the columns are folded in SQL, so the two compare alike.
    statement.bind(++index, Value(foldForSearch(query.text)));
    try {
        if (statement.step()) {
            result.outcome = Outcome::Found;
            for (int i = 0; i < statement.columnCount(); ++i)
                result.entry.push_back(statement.column(i));
        }
    } catch (const EngineError &) {
        // A failure caused by interrupt is reported as Stopped; any other failure goes to the
        // caller.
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
    interrupted_ = true;
    connection_->interrupt();
}

} // namespace engine
