#include "data/schema_meaning.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "engine/engine_error.h"

namespace data {

namespace {

// A double is printed with six decimals, so 1.5 reads "1.500000"; a null value, or any other
// alternative, reads "null".
std::string catalogText(const engine::Value &value) {
    if (const auto *text = std::get_if<std::string>(&value))
        return *text;
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    if (const auto *real = std::get_if<double>(&value))
        return std::to_string(*real);
    return "null";
}

// Bytes of 0x80 and above count as word characters, so a UTF-8 name stays one token.
bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Plain names may lose their quotes in normalizedSql, so "Nombre", [Nombre] and Nombre all
// normalise alike; "2x", "a b" or "a$" keep their quotes.
bool isPlainName(std::string_view name) {
    return !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
           std::all_of(name.begin(), name.end(), [](char c) { return isWordChar(c) && c != '$'; });
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// An embedded quote is doubled: it's becomes 'it''s'.
std::string literal(const std::string &text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Every row of `sql`, its columns joined by spaces, rows by "; ".
std::string rowsOf(const Prepare &prepare, const std::string &sql) {
    // Two rows (a, 1) and (b, 2) give "a 1; b 2"; no rows give an empty string.
    std::string out;
    const auto statement = prepare(sql);
    while (statement->step()) {
        std::string row;
        for (int i = 0; i < statement->columnCount(); ++i)
            row += (i ? " " : "") + catalogText(statement->column(i));
        out += (out.empty() ? "" : "; ") + row;
    }
    return out;
}

// The CHECK clauses of a normalised CREATE TABLE, sorted.
std::vector<std::string> checksOf(const std::string &sql) {
    std::vector<std::string> checks;
    // Searching again from at + 1 finds each occurrence once.
    for (std::size_t at = sql.find("check("); at != std::string::npos; at = sql.find("check(", at + 1)) {
        // Skips "check(" when it ends a longer word.
        if (at > 0 && isWordChar(sql[at - 1]))
            continue;
        int depth = 0;
        bool quoted = false;
        // end starts on the opening parenthesis, so depth is 1 right after it.
        std::size_t end = at + 5;
        for (; end < sql.size(); ++end) {
            const char c = sql[end];
            // In 'it''s' the quote state toggles twice in the middle, so parentheses inside the
            // literal are still ignored.
            if (c == '\'')
                quoted = !quoted; // a doubled quote closes and opens again
            else if (!quoted && c == '(')
                ++depth;
            else if (!quoted && c == ')' && --depth == 0)
                break;
        }
        // With unbalanced parentheses end reaches the text's size, and substr stops at the end.
        checks.push_back(sql.substr(at, end + 1 - at));
    }
    // Sorting makes the order in which the CHECK clauses are declared irrelevant.
    std::sort(checks.begin(), checks.end());
    return checks;
}

std::string describeFileTable(const Prepare &prepare, const std::string &name, const std::string &sql) {
    const std::string table = literal(name);
    // table_xinfo also lists hidden and generated columns, in their declared order.
    std::string meaning =
        "columns: " + rowsOf(prepare, "SELECT name, lower(type), \"notnull\", dflt_value, pk, "
                                      "hidden FROM pragma_table_xinfo(" +
                                          table + ") ORDER BY cid");
    meaning +=
        " | without rowid, strict: " +
        rowsOf(prepare, "SELECT wr, strict FROM pragma_table_list WHERE schema = 'main' AND name = " + table);
    meaning +=
        " | links: " + rowsOf(prepare, "SELECT \"table\", \"from\", \"to\", on_update, on_delete, \"match\" "
                                       "FROM pragma_foreign_key_list(" +
                                           table + ") ORDER BY id, seq");
    // The keys and uniques the table's own text declares, by their columns (their names are SQLite's).
    std::vector<std::string> keys;
    // Origin 'c' marks indexes made by CREATE INDEX, which are described as objects of their own.
    // Only primary-key and unique keys stay here, shown by origin, unique flag and key columns,
    // because their names are generated.
    const auto indexes =
        prepare("SELECT name, \"unique\", origin FROM pragma_index_list(" + table + ") WHERE origin <> 'c'");
    while (indexes->step())
        keys.push_back(catalogText(indexes->column(2)) + " " + catalogText(indexes->column(1)) + " (" +
                       rowsOf(prepare, "SELECT name, \"desc\", coll FROM pragma_index_xinfo(" +
                                           literal(catalogText(indexes->column(0))) +
                                           ") WHERE key ORDER BY seqno") +
                       ")");
    std::sort(keys.begin(), keys.end());
    meaning += " | keys:";
    for (const std::string &key : keys)
        meaning += " " + key;
    meaning += " | checks:";
    // Normalising removes the space in "CHECK (x>0)", giving "check(x>0)", the form checksOf looks
    // for.
    const std::string text = normalizedSql(sql);
    for (const std::string &check : checksOf(text))
        meaning += " " + check;
    if (text.find("autoincrement") != std::string::npos)
        meaning += " | autoincrement";
    return meaning;
}

std::string describeFileIndex(const Prepare &prepare, const std::string &name, const std::string &table,
                              const std::string &sql) {
    const std::string text = normalizedSql(sql);
    // Finds the last standalone "where", the partial-index condition, passing over words such as
    // "nowhere" or "wherever".
    std::size_t where = text.rfind("where");
    while (where != std::string::npos && where > 0 &&
           (isWordChar(text[where - 1]) || (where + 5 < text.size() && isWordChar(text[where + 5]))))
        where = text.rfind("where", where - 1);
    // The unique flag is read from the index list of its table; only key columns are listed, with
    // their position, order and collation.
    return "on " + table + " unique " +
           rowsOf(prepare, "SELECT \"unique\" FROM pragma_index_list(" + literal(table) +
                               ") WHERE name = " + literal(name)) +
           " (" +
           rowsOf(prepare, "SELECT cid, name, \"desc\", coll FROM pragma_index_xinfo(" + literal(name) +
                               ") WHERE key ORDER BY seqno") +
           ")" + (where == std::string::npos ? "" : " " + text.substr(where));
}

} // namespace

// Drops comments and whitespace, lowercases everything except string literals, unquotes plain
// names, and keeps one space only between two word tokens. Trailing semicolons are stripped.
// Example: CREATE TABLE "T" (a INT) ; becomes "create table t(a int)".
std::string normalizedSql(std::string_view sql) {
    std::string out;
    bool gap = false; // a space or comment since the last token
    const auto emit = [&](std::string_view token) {
        if (gap && !out.empty() && isWordChar(out.back()) && isWordChar(token.front()))
            out += ' ';
        gap = false;
        out += token;
    };
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // A line comment runs up to its newline, which the next pass then reads as whitespace.
            i = std::min(sql.find('\n', i), sql.size());
            gap = true;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            // An unterminated block comment takes the rest of the text.
            i = end == std::string_view::npos ? sql.size() : end + 2;
            gap = true;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            gap = true;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            std::size_t end = i + 1;
            std::string inside;
            while (end < sql.size()) {
                // A doubled closing character is an escaped one, except for ']', which has no
                // escape.
                if (sql[end] == close && close != ']' && end + 1 < sql.size() && sql[end + 1] == close) {
                    inside += close;
                    end += 2;
                } else if (sql[end] == close) {
                    break;
                } else {
                    inside += sql[end++];
                }
            }
            // Without a closing character, whole runs to the end of the text.
            const std::string_view whole = sql.substr(i, std::min(end + 1, sql.size()) - i);
            // A name that is not plain keeps its quotes but is lowercased; a string literal keeps
            // its case as well.
            if (c != '\'' && isPlainName(inside))
                emit(lower(inside));
            else
                emit(c == '\'' ? std::string(whole) : lower(whole));
            i = end + 1;
        } else {
            // Other characters are one token each: "<=" is emitted as "<" then "=", with no space
            // between.
            std::size_t end = i + 1;
            if (isWordChar(c))
                while (end < sql.size() && isWordChar(sql[end]))
                    ++end;
            emit(lower(sql.substr(i, end - i)));
            i = end;
        }
    }
    while (!out.empty() && out.back() == ';')
        out.pop_back();
    return out;
}

SchemaObjects describeFileSchema(const Prepare &prepare) {
    struct Listed {
        std::string type, name, table, sql;
    };
    std::vector<Listed> listed;
    {
        const auto statement = prepare("SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_schema "
                                       "WHERE name NOT LIKE 'sqlite_%'");
        while (statement->step())
            listed.push_back({catalogText(statement->column(0)), catalogText(statement->column(1)),
                              catalogText(statement->column(2)), catalogText(statement->column(3))});
    }
    SchemaObjects objects;
    // Keys look like "table Clientes"; types other than table and index are described by their
    // normalised SQL.
    for (const Listed &object : listed)
        objects[object.type + " " + object.name] =
            object.type == "table"   ? describeFileTable(prepare, object.name, object.sql)
            : object.type == "index" ? describeFileIndex(prepare, object.name, object.table, object.sql)
                                     : normalizedSql(object.sql);
    return objects;
}

SchemaObjects describeServerSchema(const Prepare &prepare, const std::string &schema) {
    // The schema is given by name and cast to its oid for each catalog filter.
    const std::string space = literal(schema) + "::regnamespace";
    // Who owns an object, and what PUBLIC and its owner may do with it (acldefault when none was changed).
    const auto rights = [](const std::string &acl, const char *kind, const std::string &owner) {
        // An owner that matches the owner of the table 'esquema' shows as 'dueño', so the same
        // layout compares equal under different roles. Only PUBLIC (grantee 0) and the owner are
        // listed, PUBLIC first, and '*' marks a grantable right.
        return "' owner ' || CASE WHEN " + owner +
               " = (SELECT relowner FROM pg_class WHERE oid = 'esquema'::regclass) THEN 'dueño' ELSE " +
               owner +
               "::regrole::text END || ' rights ' || coalesce((SELECT string_agg(CASE WHEN x.grantee = 0 "
               "THEN 'PUBLIC' ELSE 'dueño' END || ':' || x.privilege_type || CASE WHEN x.is_grantable THEN "
               "'*' ELSE '' END, ',' ORDER BY x.grantee <> 0, x.privilege_type) FROM aclexplode(coalesce(" +
               acl + ", acldefault('" + kind + "', " + owner + "))) x WHERE x.grantee IN (0, " + owner +
               ")), '')";
    };
    // Indexes that back primary-key, unique or exclusion constraints are left out, since those
    // constraints already appear in the table's text. Foreign keys appear both there and as
    // 'constraint' rows, and the schema prefix is removed from each function's CREATE line.
    const std::string sql =
        "SELECT 'table', c.relname::text, 'columns: ' || coalesce((SELECT string_agg(a.attname || ' ' || "
        "format_type(a.atttypid, a.atttypmod) || CASE WHEN a.attnotnull THEN ' not null' ELSE '' END || "
        "coalesce(' default ' || pg_get_expr(d.adbin, d.adrelid, true), '') || CASE WHEN a.attidentity <> '' "
        "THEN ' identity ' || a.attidentity::text ELSE '' END || CASE WHEN a.attgenerated <> '' THEN ' "
        "generated' "
        "ELSE '' END, ', ' ORDER BY a.attnum) FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = "
        "a.attrelid AND d.adnum = a.attnum WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT "
        "a.attisdropped), "
        "'') || ' | constraints: ' || coalesce((SELECT string_agg(k.conname || ' ' || "
        "pg_get_constraintdef(k.oid, "
        "true), ', ' ORDER BY k.conname) FROM pg_constraint k WHERE k.conrelid = c.oid), '') || " +
        rights("c.relacl", "r", "c.relowner") + " FROM pg_class c WHERE c.relnamespace = " + space +
        " AND c.relkind IN ('r', 'p') "
        "UNION ALL SELECT 'view', c.relname::text, pg_get_viewdef(c.oid, true) || " +
        rights("c.relacl", "r", "c.relowner") + " FROM pg_class c WHERE c.relnamespace = " + space +
        " AND c.relkind IN ('v', 'm') "
        "UNION ALL SELECT 'index', c.relname::text, pg_get_indexdef(c.oid, 0, true) FROM pg_class c "
        "WHERE c.relnamespace = " +
        space +
        " AND c.relkind IN ('i', 'I') AND NOT EXISTS (SELECT 1 FROM pg_constraint k "
        "WHERE k.conindid = c.oid AND k.contype IN ('p', 'u', 'x')) "
        "UNION ALL SELECT 'trigger', t.tgname::text, pg_get_triggerdef(t.oid, true) FROM pg_trigger t "
        "JOIN pg_class c ON c.oid = t.tgrelid WHERE c.relnamespace = " +
        space +
        " AND NOT t.tgisinternal "
        "UNION ALL SELECT 'function', p.proname::text, regexp_replace(pg_get_functiondef(p.oid), "
        "'^(CREATE OR REPLACE FUNCTION )[^.(]+\\.', '\\1') || " +
        rights("p.proacl", "f", "p.proowner") + " FROM pg_proc p WHERE p.pronamespace = " + space +
        " UNION ALL SELECT 'constraint', conname::text, pg_get_constraintdef(oid, true) FROM pg_constraint "
        "WHERE connamespace = " +
        space + " AND contype = 'f'";
    SchemaObjects objects;
    const auto statement = prepare(sql);
    while (statement->step())
        objects[catalogText(statement->column(0)) + " " + catalogText(statement->column(1))] =
            catalogText(statement->column(2));
    return objects;
}

} // namespace data
