#pragma once
#include <string>

#include "data/check_database.h"
#include "data/progress.h"

namespace data {

// Moves the data of the agency's file `file` into an empty database on a server (`connection`, a libpq
// connection string). The file must pass checkDatabase; a database that already holds tables is
// refused (engine::EngineError kAlreadyExists) and left as it was. In one transaction: the schema,
// every table's rows with their keys, each counter where the file's would go on (numbers of deleted
// rows are never given again), the queue lengths counted; then ANALYZE. Throws engine::EngineError
// when the move fails (nothing is kept then). The report compares the server with the file (rows of
// each table, each counter's next number, the queue lengths) and holds the server's check; it is ok
// when all of them agree and the check is clean. `progress` hears the rows copied of each table.
CheckReport migrateToServer(const std::string &file, const std::string &connection,
                            const ProgressFn &progress = {});

} // namespace data
