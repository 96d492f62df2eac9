#pragma once
// A file written whole or not at all goes first to a work name beside it, `NAME.parcial-PID`; whoever
// writes one removes the work files that killed processes left in its folder. The database copies
// (data/create_database.h) and the spreadsheets (sheet_writer.h) share it.
#include <string>

namespace sheets {

// The work name of `path` for this process.
std::string workFileName(const std::string &path);

// Whether `fileName` (no folder) is a work name, or a SQLite companion of one (-wal, -shm, -journal).
bool isWorkFileName(const std::string &fileName);

// Removes from `folder` the work files whose process has ended; this process's and live ones stay.
void removeLeftoverWorkFiles(const std::string &folder);

} // namespace sheets
