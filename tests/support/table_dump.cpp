#include "support/table_dump.h"

#include "engine/database.h"
#include "engine/sqlite_util.h"
#include "support/temp_database.h"

namespace testsupport {

QString typedText(const engine::Value &value) {
    if (const auto *i = std::get_if<std::int64_t>(&value))
        return QStringLiteral("i:%1").arg(*i);
    if (const auto *d = std::get_if<double>(&value))
        return QStringLiteral("r:%1").arg(*d, 0, 'g', 15);
    if (const auto *s = std::get_if<std::string>(&value))
        return QStringLiteral("t:") + QString::fromStdString(*s);
    return QStringLiteral("null");
}

QMap<qint64, QStringList> tableRows(const TempDatabase &db, const std::string &table) {
    const auto connection = db.open();
    engine::Statement rows(connection->handle(), "SELECT rowid, * FROM " + engine::quoteIdentifier(table),
                           connection->path());
    QMap<qint64, QStringList> result;
    while (rows.step()) {
        QStringList values;
        for (int c = 1; c < rows.columnCount(); ++c)
            values << typedText(rows.column(c));
        result.insert(std::get<std::int64_t>(rows.column(0)), values);
    }
    return result;
}

QString schemaText(const TempDatabase &db) {
    const auto connection = db.open();
    engine::Statement schema(
        connection->handle(),
        "SELECT type || ' ' || name || ' ' || ifnull(sql, '') FROM sqlite_schema ORDER BY name",
        connection->path());
    QStringList lines;
    while (schema.step())
        lines << typedText(schema.column(0));
    for (const char *mark : {"PRAGMA user_version", "PRAGMA application_id"}) {
        engine::Statement pragma(connection->handle(), mark, connection->path());
        pragma.step();
        lines << QString::fromLatin1(mark) + QLatin1Char(' ') + typedText(pragma.column(0));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace testsupport
