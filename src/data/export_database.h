#pragma once
#include <string>

#include "data/check_database.h"
#include "data/progress.h"

namespace data {

// Copies the agency's database on a server (`connection`, a libpq connection string) into the new file
// `file`, of the same schema: what `migrate` does, the other way. The server is read in one snapshot
// (a read-only REPEATABLE READ transaction, so desks may go on working): every table's rows with their
// keys, each counter so that the file gives next the number the server gives next (numbers of deleted
// rows are never given again); the file's queue lengths are counted. Refuses an existing file
// (engine::EngineError kAlreadyExists) and a database that is not the agency's of this version; throws
// engine::EngineError when the copy fails, leaving no file. The report compares the file with the
// server (rows of each table, each counter's next number, the queue lengths) and holds the file's
// check; when it is not ok the file is removed too. `progress` hears the rows copied of each table.
CheckReport exportServerToFile(const std::string &connection, const std::string &file,
                               const ProgressFn &progress = {});

} // namespace data
