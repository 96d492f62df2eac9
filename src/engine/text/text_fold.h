#pragma once
#include <string>
#include <string_view>

struct sqlite3;

namespace engine {

// UTF-8 text as the finder compares it: ASCII letters in lower case, the Latin letters with accents,
// diaeresis, tilde or cedilla as their base letter ("Peña" and "PENA" fold alike); anything else as is.
std::string foldForSearch(std::string_view text);
// The same, appended to `out`.
void appendFolded(std::string_view text, std::string &out);

// The SQL function the finder's query calls on the file, registered on one connection:
//   brezo_contiene(needle, column, column, ...)
// 1 when any column's text, folded, contains `needle` (already folded); values without text are
// skipped; numbers are read as their text.
constexpr const char *kContainsFunction = "brezo_contiene";
// Returns SQLite's result code.
int registerContainsFunction(sqlite3 *db);

// The same fold as SQL for a server (PostgreSQL): the expression `textExpression` lower-cased with its
// accents translated.
std::string foldSql(const std::string &textExpression);

} // namespace engine
