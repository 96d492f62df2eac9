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
// locks of other processes and of this one. A program may also have opened the file and hold no lock
// yet; so the file is never replaced by another: with the file's own lock held exclusively for the
// whole restore (SQLite's, which such a program takes before it reads), the file as it is (with its
// WAL) is copied first beside it under a name with the date and time, never overwriting one, then the
// copy's pages are written into it in one transaction (SQLite's backup). Then the result is checked.
// Throws engine::EngineError with a Spanish text naming the file it is about, `file` untouched: copy
// missing or failing its check, file in use or locked, disk full. `progress` hears the pages copied.
RestoreReport restoreDatabase(const std::string &copy, const std::string &file,
                              const ProgressFn &progress = {});

// Whether a program has the agency's file `file` open (see above); false for a file not there.
bool databaseInUse(const std::string &file);

// Throws engine::EngineError (kLocked) when databaseInUse(file), naming it; `notDone` ends the text.
void refuseIfInUse(const std::string &file, const std::string &notDone);

} // namespace data
