#include "support/table_dump.h"

#include "engine/database.h"
#include "engine/sqlite/sqlite_util.h"
#include "support/temp_database.h"

namespace testsupport {

namespace {

// The server's catalogue of the schema: every relation with its columns and types, the triggers and the
// functions' bodies, and the identity row.
QString serverSchemaText(engine::Database &db) {
    QStringList lines;
    // Each query yields one text column in a fixed order, so each row becomes one line. Functions
    // show as an md5 of their source, so a changed body changes the line without printing the
    // body.
    for (const char *sql :
         {"SELECT c.relkind::text || ' ' || c.relname || ' ' || a.attname || ' ' || format_type(a.atttypid, "
          "a.atttypmod) "
          "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 "
          "WHERE c.relnamespace = 'public'::regnamespace ORDER BY 1",
          "SELECT tgname || ' ' || tgenabled::text FROM pg_trigger WHERE NOT tgisinternal ORDER BY 1",
          "SELECT proname || ' ' || md5(prosrc) FROM pg_proc WHERE pronamespace = 'public'::regnamespace "
          "ORDER BY 1",
          "SELECT pg_get_viewdef(c.oid) FROM pg_class c WHERE c.relkind = 'v' "
          "AND c.relnamespace = 'public'::regnamespace ORDER BY c.relname",
          "SELECT aplicacion || ' ' || version FROM esquema"}) {
        engine::Statement rows(db, sql);
        // Each value goes through typedText, so each line carries the "t:" prefix.
        while (rows.step())
            lines << typedText(rows.column(0));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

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
    const auto connection = db.sqlConnection();
    const engine::TableInfo &info = connection->tableInfo(table);
    // The declared key column (quoted) when the table has one, otherwise SQLite's rowid.
    const std::string key = info.keyColumn >= 0 ? engine::quoteIdentifier(info.columns[info.keyColumn].name)
                                                : std::string("rowid");
    // The key is selected before all the columns, so column 0 is the key and the values start at
    // 1; a key that is a table column also appears among the values.
    engine::Statement rows(*connection, "SELECT " + key + ", * FROM " + engine::quoteIdentifier(table));
    QMap<qint64, QStringList> result;
    while (rows.step()) {
        QStringList values;
        for (int c = 1; c < rows.columnCount(); ++c)
            values << typedText(rows.column(c));
        // The key must be an integer, or std::get throws; a repeated key replaces the earlier row
        // in the map.
        result.insert(std::get<std::int64_t>(rows.column(0)), values);
    }
    return result;
}

QString schemaText(const TempDatabase &db) {
    const auto connection = db.sqlConnection();
    if (TempDatabase::onServer())
        return serverSchemaText(*connection);
    engine::Statement schema(
        *connection, "SELECT type || ' ' || name || ' ' || ifnull(sql, '') FROM sqlite_schema ORDER BY name");
    QStringList lines;
    while (schema.step())
        lines << typedText(schema.column(0));
    for (const char *mark : {"PRAGMA user_version", "PRAGMA application_id"}) {
        engine::Statement pragma(*connection, mark);
        pragma.step();
        lines << QString::fromLatin1(mark) + QLatin1Char(' ') + typedText(pragma.column(0));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace testsupport
