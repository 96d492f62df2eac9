#include "toolkit/field_text.h"

#include <QDate>
#include <QLocale>

namespace toolkit {

QString dateFormat()
{
    QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

static QString numberText(double number)
{
    QString text = QString::number(number, 'g', 15);
    const QString point = QLocale::system().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

QString fieldText(const engine::Value &value, engine::ColumnKind kind)
{
    if (const auto *text = std::get_if<std::string>(&value)) {
        if (kind == engine::ColumnKind::Date) {
            const QDate date = QDate::fromString(QString::fromStdString(text->substr(0, 10)), Qt::ISODate);
            if (date.isValid())
                return QLocale::system().toString(date, dateFormat());
        }
        return QString::fromStdString(*text);
    }
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return QString::number(*number);
    if (const auto *real = std::get_if<double>(&value))
        return numberText(*real);
    return QString();
}

engine::Value storedValue(const QString &text, engine::ColumnKind kind)
{
    if (text.isEmpty())
        return engine::Value{};
    if (kind == engine::ColumnKind::Date) {
        const QDate date = QLocale::system().toDate(text, dateFormat());
        if (date.isValid())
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
