#pragma once
#include <string>

#include "engine/engine_error.h"

namespace engine {

// The rules a column of the schema keeps. The engine refuses a value itself where it can (convert.h);
// the database refuses what reaches it past the engine (plain SQL, tools). Both read the same text.
enum class ColumnRule {
    Counter,     // given by the database, above zero, never changed
    Required,    // no value is refused
    TooLong,     // text over the column's length
    TextOnly,    // text, and no longer than the column's length (the file's one check for both)
    Number,      // a number, neither text nor "NaN"
    WholeNumber, // a number without decimals
    YesNo,       // a number, 0 for no
    Date,        // a real calendar day
    OneOf,       // one of the values the column lists
    Unique,      // no two rows with the same value
};

// A value as a message quotes it: a long one is cut after 40 characters, so the message stays readable.
// Bytes that are not UTF-8 are cut at the most 40 characters can take, 160 bytes.
std::string quotedValue(const std::string &text);

// The Spanish text of a refusal of `column` by `rule`. `value` is the refused value as typed, quoted in
// the text when given; `length` is the column's most characters (TooLong, TextOnly).
std::string ruleMessage(ColumnRule rule, const std::string &column, const std::string *value = nullptr,
                        int length = 0);

// The engine's error for a row the database refused, `why` in Spanish (a trigger's text, a rule's).
EngineError databaseRefusal(const std::string &why, const std::string &when = {});

// The engine's error for a row the file refused: SQLite's message ("CHECK constraint failed: ...",
// "NOT NULL constraint failed: t.c", or a trigger's own Spanish text). `when` is added to the text.
EngineError sqliteRefusal(const std::string &message, const std::string &when);

// The engine's error for a row the server refused with an integrity code (23xxx), by what the server
// names: the table, the column (NOT NULL), the constraint (CHECK "<table>_<column>_check", UNIQUE) and
// the detail ("Key (vista)=(...) already exists").
EngineError serverRefusal(const std::string &sqlstate, const std::string &table, const std::string &column,
                          const std::string &constraint, const std::string &detail);

// The engine's error for a value the server's own type refused (22xxx), from its message, e.g.
// `value too long for type character varying(9)` or `invalid input syntax for type numeric: "x"`.
EngineError serverTypeRefusal(const std::string &message);

} // namespace engine
