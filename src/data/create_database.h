#pragma once
#include <functional>
#include <string>

namespace data {

// Creates a new database file with the agency's tables, views and rules, in WAL mode. Refuses, with an
// engine::EngineError, a path where a file already exists; leaves no file behind on failure.
void createDatabase(const std::string &path);

// Makes a new empty file at `path` and runs `fill` on it. Refuses (engine::EngineError) an existing
// file, and a leftover WAL or journal file beside it that SQLite would read into the new one; removes
// the file and its companions again when `fill` throws.
void fillNewFile(const std::string &path, const std::function<void()> &fill);

} // namespace data
