#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "data/check_database.h"
#include "data/schema_names.h"

struct sqlite3;

namespace engine {
class Connection;
}

namespace data {

// What a copy between a file and a server is compared by: the rows of each data table, each counter's
// next number (past the numbers of deleted rows) and the queue lengths kept in recuentos.
struct CopyFigures {
    std::array<std::int64_t, kDataTables.size()> rows{};
    std::array<std::int64_t, kDataTables.size()> nextCounters{};
    std::map<std::string, std::int64_t> queueLengths;
};

// Read inside the caller's transaction, so that they are one moment of the database. A file's counter
// gives next the number past its last given and past its highest key.
CopyFigures fileFigures(sqlite3 *db, const std::string &file);
CopyFigures serverFigures(engine::Connection &server);

// Which way the data went: the source's figures are the ones the report lines give.
enum class CopyDirection { fileToServer, serverToFile };

// Adds a line per table (its rows, its next counter) and one for the queue lengths, or a problem for
// each figure that differs ("... N en el archivo y M en el servidor").
void compareFigures(CheckReport &report, const CopyFigures &onFile, const CopyFigures &onServer,
                    CopyDirection direction);

// Adds the copy's own check: each of its problems, or `clean` when it has none.
void addCopyCheck(CheckReport &report, const CheckReport &check, const std::string &where,
                  const std::string &clean);

} // namespace data
