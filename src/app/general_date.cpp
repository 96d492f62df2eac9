#include "app/general_date.h"

namespace app {

namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Qt's long time format carries the time zone: a word of "t"s, sometimes in brackets. The desktop's
// long time does not. A plain scan, not a regular expression: this runs at start-up, and compiling a
// pattern costs more than the rest of the date.
QString withoutTimeZone(const QString &format) {
    QString out;
    out.reserve(format.size());
    for (qsizetype i = 0; i < format.size();) {
        if (format[i] == u't' && (i == 0 || !isWordChar(format[i - 1]))) {
            qsizetype end = i;
            while (end < format.size() && format[end] == u't') ++end;
            if (end == format.size() || !isWordChar(format[end])) {
                if (out.endsWith(u'(')) out.chop(1);
                while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
                if (end < format.size() && format[end] == u')') ++end;
                i = end;
                continue;
            }
        }
        out += format[i++];
    }
    return out.trimmed();
}

}  // namespace

QString generalDate(const QDateTime &moment, const QLocale &locale) {
    const QString date = locale.toString(moment.date(), QLocale::ShortFormat);
    const QTime time = moment.time();
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0) return date;
    return date + QLatin1Char(' ') + locale.toString(time, withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

}  // namespace app
