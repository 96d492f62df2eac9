#include "engine/text/column_rules.h"

#include <initializer_list>
#include <regex>
#include <string_view>

namespace engine {

namespace {

struct RuleRow {
    ColumnRule rule;
    // {valor}: the refused value, quoted after a space, or nothing; {campo}: the column; {n}: its length.
    const char *text;
    // The file's CHECK as SQLite quotes it (src/data/upgrades): the column, then the length if any.
    const char *fileCheck;
    // The columns whose server CHECK, named "<table>_<column>_check" (the _pg.sql steps), is this rule.
    std::initializer_list<const char *> serverChecks;
};

// Every column rule, its Spanish text, and how each backend reports a row that breaks it.
const RuleRow kRules[] = {
    {ColumnRule::Counter,
     "El campo '{campo}' es un contador: lo asigna la base de datos y no se puede cambiar.",
     R"(^(\w+) > 0$)",
     {"NumeroCliente", "NumeroPropiedad", "NumeroContrato"}},
    {ColumnRule::Required, "El campo '{campo}' necesita un valor.", nullptr, {}},
    {ColumnRule::TooLong,
     "El valor{valor} es demasiado largo para el campo '{campo}' (admite {n} caracteres como máximo).",
     nullptr,
     {}},
    {ColumnRule::TextOnly,
     "El valor no sirve para el campo '{campo}', que solo admite texto de {n} caracteres como máximo.",
     R"(^typeof\((\w+)\) IN \('text', 'null'\) AND length\(\w+\) <= (\d+)$)",
     {}},
    {ColumnRule::Number,
     "El valor{valor} no es un número válido para el campo '{campo}': los decimales van tras la coma y "
     "los miles pueden separarse con puntos (150.000 o 1.234,5).",
     R"(^typeof\((\w+)\) IN \('integer', 'real', 'null'\)$)",
     {"ContratoAsociado", "Edad", "Tasacion"}},
    {ColumnRule::WholeNumber,
     "El valor{valor} no sirve para el campo '{campo}', que solo admite números enteros.",
     R"(^typeof\((\w+)\) = 'integer'$)",
     {}},
    {ColumnRule::YesNo,
     "El valor{valor} no sirve para el campo de sí/no '{campo}': escriba un número (0 es no, cualquier "
     "otro es sí).",
     R"(^typeof\((\w+)\) IN \('integer', 'real'\)$)",
     {}},
    {ColumnRule::Date,
     "El valor{valor} no es una fecha válida para el campo '{campo}' (escriba AAAA-MM-DD o d/m/aaaa).",
     R"(^(\w+) IS NULL OR \(typeof\(\w+\) = 'text'[\s\S]*$)",
     {"FechaAlta", "FechaCumplimiento"}},
    {ColumnRule::OneOf,
     "El valor{valor} no es uno de los que admite el campo '{campo}'.",
     nullptr,
     {"nivel"}},
    {ColumnRule::Unique, "Ya hay un registro con ese valor en el campo '{campo}'.", nullptr, {}},
};

// What no row of the table covers: a rule added to a schema after this engine, or one on no column.
constexpr const char *kUnknownRuleOf = "El valor no cumple las reglas del campo '{campo}'.";
constexpr const char *kUnknownRule = "El registro no cumple las reglas de la base de datos.";
constexpr const char *kSameRow = "La tabla '{tabla}' ya tiene ese registro y no admite otro igual.";

void replace(std::string &text, std::string_view mark, const std::string &by) {
    if (const size_t at = text.find(mark); at != std::string::npos)
        text.replace(at, mark.size(), by);
}

// `name` is the column, or the table for {tabla}.
std::string filled(const char *text, const std::string &name, const std::string *value = nullptr,
                   int length = 0) {
    std::string message = text;
    replace(message, "{valor}", value ? " " + quotedValue(*value) : std::string());
    replace(message, "{campo}", name);
    replace(message, "{tabla}", name);
    replace(message, "{n}", std::to_string(length));
    return message;
}

// A rule's sentence after "La base de datos no admite el registro: ", its first letter in lower case.
EngineError refusal(std::string why, const std::string &when = {}) {
    if (!why.empty() && why.front() >= 'A' && why.front() <= 'Z')
        why.front() = static_cast<char>(why.front() - 'A' + 'a');
    if (!why.empty() && why.back() == '.')
        why.pop_back();
    return databaseRefusal(why, when);
}

// "c" of SQLite's "t.c" or "t.c, t.d" (NOT NULL, UNIQUE).
std::string columnAfterTable(const std::string &names) {
    const size_t dot = names.find('.');
    const std::string column = dot == std::string::npos ? names : names.substr(dot + 1);
    return column.substr(0, column.find(','));
}

EngineError fileCheckRefusal(const std::string &check, const std::string &when) {
    for (const RuleRow &row : kRules) {
        if (!row.fileCheck)
            continue;
        std::smatch match;
        const std::regex form(row.fileCheck);
        if (std::regex_match(check, match, form))
            return refusal(filled(row.text, match[1], nullptr, match.size() > 2 ? std::stoi(match[2]) : 0),
                           when);
    }
    return refusal(kUnknownRule, when);
}

// The text between the first and the last double quote of a server's message.
std::string quotedInMessage(const std::string &message) {
    const size_t open = message.find('"');
    const size_t close = message.rfind('"');
    return open == std::string::npos || close <= open ? std::string()
                                                      : message.substr(open + 1, close - open - 1);
}

} // namespace

std::string quotedValue(const std::string &text) {
    constexpr size_t kShown = 40;
    size_t end = 0;
    for (size_t characters = 0; end < text.size() && end < kShown * 4; ++end)
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && characters++ == kShown)
            break;
    return "'" + text.substr(0, end) + (end < text.size() ? "…'" : "'");
}

EngineError databaseRefusal(const std::string &why, const std::string &when) {
    return EngineError(err::kConstraint, "La base de datos no admite el registro: " + why + when + ".");
}

std::string ruleMessage(ColumnRule rule, const std::string &column, const std::string *value, int length) {
    for (const RuleRow &row : kRules)
        if (row.rule == rule)
            return filled(row.text, column, value, length);
    return filled(kUnknownRuleOf, column);
}

EngineError sqliteRefusal(const std::string &message, const std::string &when) {
    static constexpr std::string_view kCheck = "CHECK constraint failed: ";
    static constexpr std::string_view kNotNull = "NOT NULL constraint failed: ";
    static constexpr std::string_view kUnique = "UNIQUE constraint failed: ";
    if (message.starts_with(kCheck))
        return fileCheckRefusal(message.substr(kCheck.size()), when);
    if (message.starts_with(kNotNull))
        return refusal(ruleMessage(ColumnRule::Required, columnAfterTable(message.substr(kNotNull.size()))),
                       when);
    if (message.starts_with(kUnique))
        return refusal(ruleMessage(ColumnRule::Unique, columnAfterTable(message.substr(kUnique.size()))),
                       when);
    // A trigger's refusal is the schema's own Spanish text; any other is SQLite's English.
    if (message.find("constraint") != std::string::npos)
        return refusal(kUnknownRule, when);
    return databaseRefusal(message, when);
}

EngineError serverRefusal(const std::string &sqlstate, const std::string &table, const std::string &column,
                          const std::string &constraint, const std::string &detail) {
    if (sqlstate == "23502" && !column.empty())
        return refusal(ruleMessage(ColumnRule::Required, column));
    if (sqlstate == "428C9") // a counter given or changed
        return refusal(ruleMessage(ColumnRule::Counter, column));
    if (sqlstate == "23505") {
        // "Key (vista)=(...) already exists"; an index on an expression names no column: "Key ((true))=".
        static constexpr std::string_view kKey = "Key (";
        const size_t start = detail.find(kKey);
        const size_t end = start == std::string::npos ? start : detail.find(")=", start);
        std::string key = end == std::string::npos
                              ? std::string()
                              : detail.substr(start + kKey.size(), end - start - kKey.size());
        if (key.size() > 1 && key.front() == '"' && key.back() == '"')
            key = key.substr(1, key.size() - 2);
        if (key.empty() || key.front() == '(')
            return refusal(filled(kSameRow, table));
        return refusal(ruleMessage(ColumnRule::Unique, key.substr(0, key.find(','))));
    }
    if (sqlstate == "23514") {
        const std::string prefix = table + "_";
        static constexpr std::string_view kSuffix = "_check";
        if (constraint.starts_with(prefix) && constraint.size() > prefix.size() + kSuffix.size() &&
            constraint.compare(constraint.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
            const std::string checked =
                constraint.substr(prefix.size(), constraint.size() - prefix.size() - kSuffix.size());
            for (const RuleRow &row : kRules)
                for (const char *name : row.serverChecks)
                    if (checked == name)
                        return refusal(filled(row.text, checked));
            return refusal(filled(kUnknownRuleOf, checked));
        }
    }
    return refusal(kUnknownRule);
}

EngineError serverTypeRefusal(const std::string &message) {
    // "value too long for type character varying(9)"
    if (const size_t open = message.rfind('(');
        message.starts_with("value too long") && open != std::string::npos)
        return refusal("un valor es demasiado largo para su campo (admite " +
                       message.substr(open + 1, message.find(')', open) - open - 1) +
                       " caracteres como máximo)");
    const std::string value = quotedInMessage(message);
    // "invalid input syntax for type numeric: "x"", "date/time field value out of range: "x""
    static constexpr std::pair<std::string_view, const char *> kTypes[] = {
        {"type numeric", "un campo de número"},
        {"type bigint", "un campo de número entero"},
        {"type integer", "un campo de número entero"},
        {"type boolean", "un campo de sí/no"},
        {"type date", "un campo de fecha"},
    };
    if (!value.empty()) {
        if (message.starts_with("date/time"))
            return refusal("el valor " + quotedValue(value) + " no es una fecha válida");
        for (const auto &[type, field] : kTypes)
            if (message.find(type) != std::string::npos)
                return refusal("el valor " + quotedValue(value) + " no sirve para " + field);
    }
    return refusal("un valor no es del tipo de su campo");
}

} // namespace engine
