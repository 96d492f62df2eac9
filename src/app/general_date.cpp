#include "app/general_date.h"

#include <QRegularExpression>

namespace app {

QString generalDate(const QDateTime &moment, const QLocale &locale) {
    const QString date = locale.toString(moment.date(), QLocale::ShortFormat);
    const QTime time = moment.time();
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0) return date;
    // Qt's long time format carries the time zone ("t"); the desktop's long time does not.
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral(R"(\s*\(?\bt+\b\)?)"));
    format.remove(zone);
    return date + QLatin1Char(' ') + locale.toString(time, format.trimmed());
}

}  // namespace app
