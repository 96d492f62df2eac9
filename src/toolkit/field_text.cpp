#include "toolkit/field_text.h"

namespace toolkit {

namespace {

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Qt's long time format carries the time zone: a word of "t"s, sometimes in brackets. The desktop's
// long time does not. A plain scan, not a regular expression: this runs at start-up, and compiling a
// pattern costs more than the rest of the date.
QString withoutTimeZone(const QString &format) {
    QString out;
    out.reserve(format.size());
    for (qsizetype i = 0; i < format.size();) {
        if (format[i] == u't' && (i == 0 || !isWordChar(format[i - 1]))) {
            qsizetype end = i;
            while (end < format.size() && format[end] == u't')
                ++end;
            if (end == format.size() || !isWordChar(format[end])) {
                if (out.endsWith(u'('))
                    out.chop(1);
                while (!out.isEmpty() && out.back().isSpace())
                    out.chop(1);
                if (end < format.size() && format[end] == u')')
                    ++end;
                i = end;
                continue;
            }
        }
        out += format[i++];
    }
    return out.trimmed();
}

// The pattern and only the words it uses: this runs for every date a grid shows.
engine::DatePattern localePattern(const QLocale &locale, const QString &pattern) {
    engine::DatePattern p;
    p.pattern = pattern.toStdString();
    if (pattern.contains(QLatin1String("MMM"))) {
        for (int month = 1; month <= 12; ++month) {
            p.shortMonths[size_t(month - 1)] = locale.monthName(month, QLocale::ShortFormat).toStdString();
            p.longMonths[size_t(month - 1)] = locale.monthName(month, QLocale::LongFormat).toStdString();
        }
    }
    if (pattern.contains(QLatin1String("ddd"))) {
        for (int day = 1; day <= 7; ++day) {
            p.shortWeekdays[size_t(day - 1)] = locale.dayName(day, QLocale::ShortFormat).toStdString();
            p.longWeekdays[size_t(day - 1)] = locale.dayName(day, QLocale::LongFormat).toStdString();
        }
    }
    if (pattern.contains(u'a', Qt::CaseInsensitive)) {
        p.amUpper = locale.amText().toUpper().toStdString();
        p.pmUpper = locale.pmText().toUpper().toStdString();
        p.amLower = locale.amText().toLower().toStdString();
        p.pmLower = locale.pmText().toLower().toStdString();
    }
    p.zeroDigit = locale.zeroDigit().toUcs4().value(0, U'0');
    return p;
}

engine::Day dayOf(const QDate &date) {
    const int year = date.year(); // Qt has no year 0: -1 is 1 BC
    return engine::Day{std::chrono::year{year < 0 ? year + 1 : year},
                       std::chrono::month{unsigned(date.month())}, std::chrono::day{unsigned(date.day())}};
}

// The locale's short date pattern, for the engine to read and write dates in.
engine::DatePattern shortDatePattern(const QLocale &locale) {
    return localePattern(locale, locale.dateFormat(QLocale::ShortFormat));
}

} // namespace

QString shortDateText(const QDate &date, const QLocale &locale) {
    return QString::fromStdString(engine::dateText(dayOf(date), shortDatePattern(locale)));
}

QString longTimeText(const QTime &time, const QLocale &locale) {
    const std::chrono::hh_mm_ss<std::chrono::seconds> clock{
        std::chrono::seconds(time.msecsSinceStartOfDay() / 1000)};
    return QString::fromStdString(engine::timeText(
        clock, localePattern(locale, withoutTimeZone(locale.timeFormat(QLocale::LongFormat)))));
}

QString fieldText(const engine::Value &value, engine::ColumnKind kind, const QLocale &locale) {
    if (const auto *text = std::get_if<std::string>(&value); text && kind == engine::ColumnKind::Date) {
        // A date column holds 'YYYY-MM-DD', perhaps with a time after it.
        if (const auto day = engine::readIsoDate(std::string_view(*text).substr(0, 10)))
            return QString::fromStdString(engine::dateText(*day, shortDatePattern(locale)));
    }
    return QString::fromStdString(engine::valueText(value, engine::kBoxNumbers));
}

engine::Value storedValue(const QString &text, engine::ColumnKind kind, const QLocale &locale) {
    if (text.isEmpty())
        return engine::Value{};
    const std::string typed = text.toStdString();
    if (kind == engine::ColumnKind::Date) {
        if (const auto day = engine::readTypedDate(typed, shortDatePattern(locale)))
            return engine::isoText(*day);
    }
    return typed;
}

} // namespace toolkit
