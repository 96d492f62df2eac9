#include "toolkit/field_text.h"

#include <QDate>
#include <QLocale>

namespace toolkit {

namespace {

QDate readDate(const QString &text, const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    const bool shortYear = !format.contains(QLatin1String("yyyy"));
    if (QDate date = locale.toDate(text, format); date.isValid()) {
        if (shortYear && date.year() < 1950)
            date = date.addYears(100);
        return date;
    }
    if (shortYear) {
        QString wide = format;
        wide.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        if (const QDate date = locale.toDate(text, wide); date.isValid())
            return date;
    }
    return QDate::fromString(text, Qt::ISODate);
}

QString numberText(double number, const QLocale &locale)
{
    QString text = QString::number(number, 'g', 15);
    const QString point = locale.decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

}  // namespace

QString fieldText(const engine::Value &value, engine::ColumnKind kind, const QLocale &locale)
{
    if (const auto *text = std::get_if<std::string>(&value)) {
        if (kind == engine::ColumnKind::Date) {
            const QDate date = QDate::fromString(QString::fromStdString(text->substr(0, 10)), Qt::ISODate);
            if (date.isValid())
                return locale.toString(date, QLocale::ShortFormat);
        }
        return QString::fromStdString(*text);
    }
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return QString::number(*number);
    if (const auto *real = std::get_if<double>(&value))
        return numberText(*real, locale);
    return QString();
}

engine::Value storedValue(const QString &text, engine::ColumnKind kind, const QLocale &locale)
{
    if (text.isEmpty())
        return engine::Value{};
    if (kind == engine::ColumnKind::Date) {
        if (const QDate date = readDate(text, locale); date.isValid())
            return date.toString(Qt::ISODate).toStdString();
    }
    return text.toStdString();
}

bool isYes(const engine::Value &value)
{
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return *number != 0;
    if (const auto *real = std::get_if<double>(&value))
        return *real != 0;
    return false;
}

}  // namespace toolkit
