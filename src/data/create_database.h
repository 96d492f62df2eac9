#pragma once
#include <string>

namespace data {

// Creates a new database file with the agency's tables, views and rules, in WAL mode. Refuses, with an
// engine::EngineError, a path where a file already exists; leaves no file behind on failure.
void createDatabase(const std::string &path);

}  // namespace data
