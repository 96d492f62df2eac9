#pragma once
#include <cstdint>
#include <string>

#include "data/progress.h"

namespace data {

struct BackupReport {
    std::int64_t pages = 0;   // of the copy
    std::int64_t clients = 0; // rows of clientes in the copy
};

// Copies the agency database `source` to the new file `dest` as it stands at one moment, while other
// copies of the program go on reading and writing it (SQLite's online backup, a few pages at a time),
// then checks the copy: the agency's file of the same schema version, and PRAGMA quick_check of its
// structure (the rows' CHECK constraints, which held when they were written, are left to checkDatabase).
// Throws engine::EngineError with a Spanish text: source missing or not the agency's, dest already
// there, copy failed; on any failure no file is left at dest. `progress` hears the pages copied of the
// source's page count after each step ("páginas").
BackupReport backupDatabase(const std::string &source, const std::string &dest,
                            const ProgressFn &progress = {});

} // namespace data
