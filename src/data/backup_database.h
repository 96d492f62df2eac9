#pragma once
#include <cstdint>
#include <string>

#include "data/progress.h"

struct sqlite3;

namespace data {

struct BackupReport {
    std::int64_t pages = 0;   // of the copy
    std::int64_t clients = 0; // rows of clientes in the copy
};

// Copies the agency database `source` to the new file `dest` as it stands at one moment, while other
// copies of the program go on reading and writing it (SQLite's online backup, a few pages at a time),
// then checks the copy: the agency's file of the same schema version, and PRAGMA quick_check of its
// structure (the rows' CHECK constraints, which held when they were written, are left to checkDatabase).
// Throws engine::EngineError with a Spanish text naming the file it is about: source missing or not the
// agency's, dest already there, copy failed (a full disk...). The copy is written under a work name
// beside dest, checked there, and renamed to dest when whole (fillNewFile): on any failure, a kill
// included, no file is left under dest's name. `progress` hears the pages copied of the source's page
// count after each step ("páginas").
BackupReport backupDatabase(const std::string &source, const std::string &dest,
                            const ProgressFn &progress = {});

// The same from a connection already open on `source` (one that keeps the file locked, say), which
// stays open and out of any transaction.
BackupReport backupFromConnection(sqlite3 *from, const std::string &source, const std::string &dest,
                                  const ProgressFn &progress = {});

// Copies every page of `from` into `to` with SQLite's backup, in one write transaction of `to`; an error
// names the file it is about: `dest` when writing fails (a full disk), `source` when reading does.
void copyPages(sqlite3 *from, sqlite3 *to, const std::string &source, const std::string &dest,
               const ProgressFn &progress);

} // namespace data
