#pragma once
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Record sources are run as stored. Two small rewrites make them SQLite's own:
//
// A view column whose name holds a dot (the joined queue's "Clientes.NumeroCliente") reads to SQLite as
// table.column. Each bare `A.B` outside strings, quoted names and comments that is one of `dottedNames`
// (without regard to case) becomes the quoted name "A.B". Nothing else of the text changes.
std::string quoteDottedNames(const std::string &sql, const std::vector<std::string> &dottedNames);

// For "SELECT * FROM ..." (any case and spacing) the offset of FROM, so that the same FROM, WHERE and
// ORDER BY can be run for other columns; nullopt for any other shape, or when an ORDER BY or GROUP BY
// term is a column number (which would then point at another column).
std::optional<size_t> selectStarFromOffset(const std::string &sql);

// For "SELECT * FROM view ORDER BY column" (any case, spacing and quoting, an optional ASC or ';')
// the view and column names unquoted; nullopt for any other shape.
struct ViewInOrder {
    std::string view;
    std::string column;
};
std::optional<ViewInOrder> viewInOrder(const std::string &sql);

}  // namespace engine
