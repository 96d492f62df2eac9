#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/progress.h"
#include "data/queues.h"
#include "engine/value.h"
#include "sheets/sheet_writer.h"

namespace engine {
class Database;
}

namespace data {

// A queue out to a spreadsheet: every row and column its screen lists, in the screen's order, each value
// typed by its column (numbers, dates, yes/no, text). The queue is read on a connection of its own in one
// read snapshot, row by row, so its size costs no memory and desks go on working meanwhile.

// A value as a cell of a column of that kind: a date column's ISO text becomes a date, yes/no a yes/no,
// numbers stay numbers; whatever does not fit its column's kind stays as it is.
sheets::Cell cellOf(engine::Value value, engine::ColumnKind kind);

struct ExportReport {
    std::vector<std::string> columns;
    std::int64_t rows = 0;
};

// Writes `queue` of the database at `location` (a file or a server's connection string) to `file`, its
// format by its ending (.csv or .xlsx). The file appears only when whole: an error, or `progress` throwing
// (how a caller cancels), leaves none, and the exception goes on. `progress` hears the rows written of
// the queue's kept length. Throws engine::EngineError (the database, or a file that cannot be written:
// kReadOnly).
ExportReport exportQueue(const std::string &location, const Queue &queue, const std::string &file,
                         const ProgressFn &progress = {});

// The queue whose view is `name` (as the schema names it, any case); throws engine::EngineError
// kObjectNotFound, naming the queues, for any other name.
const Queue &queueNamed(const std::string &name);

} // namespace data
