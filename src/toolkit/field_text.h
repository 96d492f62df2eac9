#pragma once
#include <QLocale>
#include <QString>

#include "engine/value.h"

namespace toolkit {

// How a field's value reads in a bound box or grid cell, and back. Dates use the locale's short date
// format (by default the system's); numbers its decimal separator without grouping, so the engine can
// read them back.
QString fieldText(const engine::Value &value, engine::ColumnKind kind, const QLocale &locale = QLocale::system());

// What an edited text stores: no value for the empty text (whatever the column's kind), a date in the
// engine's ISO form when it reads as a date, otherwise the text as typed, for the engine to convert or
// refuse. A date is read in the short format, also with a four-digit year; a two-digit year means
// 1950-2049, as the classic desktop read it.
engine::Value storedValue(const QString &text, engine::ColumnKind kind, const QLocale &locale = QLocale::system());

// Yes/no as a bound check box shows it: any non-zero number is yes.
bool isYes(const engine::Value &value);

}  // namespace toolkit
