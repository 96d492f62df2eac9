#pragma once
#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include "engine/text/value_text.h"
#include "engine/value.h"

namespace toolkit {

// How a field's value reads in a bound box or grid cell, and back. Dates use the locale's short date
// format (by default the system's); numbers with a decimal comma and without grouping, so the engine
// reads them back as the same number.
QString fieldText(const engine::Value &value, engine::ColumnKind kind,
                  const QLocale &locale = QLocale::system());

// What an edited text stores: no value for the empty text (whatever the column's kind), a date in the
// engine's ISO form when it reads as a date, otherwise the text as typed, for the engine to convert or
// refuse. A date is read in the short format, also with a four-digit year; a two-digit year means
// 1950-2049.
engine::Value storedValue(const QString &text, engine::ColumnKind kind,
                          const QLocale &locale = QLocale::system());

// Yes/no as a bound check box shows it: any non-zero number is yes.
using engine::isYes;

// A day in the locale's short date format, and a time in its long time format without the time zone
// (the desktop's long time has none).
QString shortDateText(const QDate &date, const QLocale &locale);
QString longTimeText(const QTime &time, const QLocale &locale);

} // namespace toolkit
