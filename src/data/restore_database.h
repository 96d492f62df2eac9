#pragma once
#include <string>

#include "data/check_database.h"
#include "data/progress.h"

namespace data {

// What `brezo-db restore` did: where the replaced file was kept (empty when there was none) and the
// check of the restored file.
struct RestoreReport {
    std::string kept;
    CheckReport check;
};

// Puts the copy `copy` (a backup of the agency's file) in the place of the file `file`. The copy must
// pass checkDatabase first. Refused while any program has `file` open, idle ones included: a connection
// to a WAL file holds a shared lock on the file and on its shared-memory index (-shm) as long as it is
// open, and one in a transaction of a rollback-journal file a lock on the file; the probe sees the
// locks of other processes and of this one. The copy is copied page by
// page (SQLite's backup, so that its own WAL counts) into a new file in the same folder, synced, and
// renamed over `file` while the file's locks are held, so that no one opens it half done; the replaced
// file (with its WAL) is kept beside it under a name with the date and time, never overwriting one.
// Then the result is checked. Throws engine::EngineError with a Spanish text, `file` untouched: copy
// missing or failing its check, file in use, copy failed. `progress` hears the pages copied.
RestoreReport restoreDatabase(const std::string &copy, const std::string &file,
                              const ProgressFn &progress = {});

// Whether a program has the agency's file `file` open (see above); false for a file not there.
bool databaseInUse(const std::string &file);

} // namespace data
