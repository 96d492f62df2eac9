#pragma once
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace app {

// A moment as the platform's general date format writes it: the locale's short date and long time
// (without time zone), separated by one space; exactly midnight shows the date alone.
QString generalDate(const QDateTime &moment, const QLocale &locale = QLocale::system());

} // namespace app
