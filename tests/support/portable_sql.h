#pragma once
#include <cctype>
#include <string>

// The tests write SQL with the schema's names bare (NumeroCliente, ClientesPendientes), as the file
// reads them. A server folds bare names to lower case, so every mixed-case name (and NIF) is quoted
// here, outside texts and names already quoted; both backends then read the same statement.
inline std::string portable(const std::string &sql) {
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (quote) {
            out += c;
            quote = c == quote ? 0 : quote;
            ++i;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            ++i;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t end = i;
            bool upper = false, lower = false;
            while (end < sql.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_')) {
                upper = upper || std::isupper(static_cast<unsigned char>(sql[end]));
                lower = lower || std::islower(static_cast<unsigned char>(sql[end]));
                ++end;
            }
            const std::string word = sql.substr(i, end - i);
            out += (upper && lower) || word == "NIF" ? "\"" + word + "\"" : word;
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}
