#pragma once
#include <functional>
#include <string>

#include "data/schema_steps.h"

namespace data {

// Creates a new database file with the agency's tables, views and rules, in WAL mode: every one of
// `steps`, in one transaction. Refuses, with an engine::EngineError, a path where a file already exists;
// leaves no file behind on failure.
void createDatabase(const std::string &path, SchemaSteps steps = shippedSteps());

// Makes a new file at `path` whole or not at all: `fill` writes it under a work name in the same folder
// (`path`.parcial-PID), closing every connection to it; then it is synced and renamed to `path`, never
// over a file that is there. Refuses (engine::EngineError) an existing file, and a leftover WAL or
// journal file beside it that SQLite would read into the new one. When `fill` throws or returns false
// the work file goes and nothing is left at `path`; true when the file was put in place. Work files of
// copies that were killed (their process gone) are removed from the folder first (sheets/work_file.h).
bool fillNewFile(const std::string &path, const std::function<bool(const std::string &work)> &fill);

// fsync of a file or (O_DIRECTORY) a folder; throws engine::EngineError naming it, with the disk's reason.
void syncToDisk(const std::string &path, bool folder = false);

} // namespace data
