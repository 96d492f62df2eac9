#pragma once
#include <QString>

#include "engine/value.h"

namespace toolkit {

// How a field's value reads in a bound box or grid cell, and back. Dates use the system's short date
// format (a two-digit year is widened to four, so a typed-back date never lands in the wrong century);
// numbers use the system's decimal separator without grouping, so the engine can read them back.
QString dateFormat();
QString fieldText(const engine::Value &value, engine::ColumnKind kind);

// What an edited text stores: no value for the empty text (whatever the column's kind), a date in the
// engine's ISO form when it reads as a date, otherwise the text as typed, for the engine to convert or refuse.
engine::Value storedValue(const QString &text, engine::ColumnKind kind);

// Yes/no as a bound check box shows it: any non-zero number is yes.
bool isYes(const engine::Value &value);

}  // namespace toolkit
