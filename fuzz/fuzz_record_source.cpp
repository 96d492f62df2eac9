// libFuzzer target: the rewrite that quotes dotted view columns in a record source, and the search for
// the FROM of "SELECT * FROM ..." sources. Whatever the text: the rewrite only adds quotes around names
// of the list, does nothing more when run again, and the offset found points at a FROM.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/record_source.h"
#include "engine/sqlite_util.h"

namespace {

void check(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

std::string unquotedLower(const std::string &text) {
    std::string result;
    for (char c : text)
        if (c != '"')
            result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    const std::string sql(reinterpret_cast<const char *>(data), size);
    static const std::vector<std::string> names = {"Clientes.NumeroCliente", "Contratos.NumeroCliente", "a.b"};

    const std::string quoted = engine::quoteDottedNames(sql, names);
    check(quoted.size() >= sql.size(), "the rewrite dropped text");
    check(unquotedLower(quoted) == unquotedLower(sql), "the rewrite changed more than quotes and case");
    check(engine::quoteDottedNames(quoted, names) == quoted, "the rewrite quoted a name twice");
    check(engine::quoteDottedNames(sql, {}) == sql, "the rewrite changed text with no names to quote");

    for (const std::string *text : {&sql, &quoted}) {
        if (const auto from = engine::selectStarFromOffset(*text)) {
            check(*from + 4 <= text->size(), "FROM offset past the end");
            check(engine::sameName(text->substr(*from, 4), "from"), "the offset does not point at FROM");
        }
    }
    return 0;
}
