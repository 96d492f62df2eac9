/*
 * Writes a moment with the locale's short date, adding a space and the long time unless the time
 * is exactly 00:00:00 to the second.
 */
#include "app/general_date.h"

#include "toolkit/field_text.h"

namespace app {

QString generalDate(const QDateTime &moment, const QLocale &locale) {
    const QString date = toolkit::shortDateText(moment.date(), locale);
    const QTime time = moment.time();
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return date;
    return date + QLatin1Char(' ') + toolkit::longTimeText(time, locale);
}

} // namespace app
