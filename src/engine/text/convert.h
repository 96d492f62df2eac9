#pragma once
#include <string>

#include "engine/table_info.h"
#include "engine/value.h"

namespace engine {

// What the empty text means in a text column: table record sets store it as handed over; the data
// bar's emptied box stores no value (as does a text column's value for a new row).
enum class EmptyText { Keep, NoValue };

// Converts what code or a user hands over to the column's kind at once, or throws EngineError with a
// Spanish text naming the column. Shared by table record sets and dynasets so that both refuse alike.
//  - text: at most maxLength characters;
//  - number: as a Spanish user writes it, a decimal comma and thousands dots ("150.000", "1.234,5"); a
//    dot not followed by exactly three digits is a decimal point ("1.5"); a text that could be read
//    both ways, or with more digits than are kept exactly, is refused; the empty text stores no value
//    where the column may stay empty and is refused where it may not (the links);
//  - yes/no: any non-zero number is yes (1), zero is no (0);
//  - date: 'YYYY-MM-DD' or d/m/yyyy, a real calendar day; the empty text stores no value;
// The texts themselves are read by value_text.h.
//  - counter: never assignable.
Value convertText(const ColumnSpec &column, const std::string &text, EmptyText empty = EmptyText::Keep);
Value convertValue(const ColumnSpec &column, const Value &value, EmptyText empty = EmptyText::Keep);
Value convertDate(const ColumnSpec &column, int year, int month, int day);

} // namespace engine
