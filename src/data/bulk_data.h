#pragma once
#include <cstdint>

#include "data/progress.h"

namespace engine {
class Database;
}

namespace data {

// Appends `clients` generated clients for benchmarks, in one transaction with prepared statements:
// every client waits for acceptance (so ClientesPendientes lists them all) and has one property; every
// third property has a service request, every fourth no appraisal; every second client has a contract,
// every fourth client's contract is marked as modified. `progress` hears the clients done of those asked
// (on a server, each table's rows in turn).
void fillBulk(engine::Database &db, std::int64_t clients, const ProgressFn &progress = {});

// For programs that load bulk data: call first thing in main(), before any database is opened. Turns
// off SQLite's memory statistics (a global lock on every allocation) and keeps glibc from handing
// freed heap back to the system only to fault it in again, which on this load costs more than the load.
void tuneProcessForBulkLoad();

} // namespace data
