#pragma once
#include <string>
#include <vector>

namespace data {

// What `brezo-db check` finds in a file: identity and schema version, the file's integrity, links
// without their client, the tables, views, triggers and indexes against the schema this program
// creates, and the rows of each table and queue.
struct CheckReport {
    bool ok = true;
    std::vector<std::string> lines; // Spanish, one finding each; problems start with "ERROR: "
};

CheckReport checkDatabase(const std::string &path);

} // namespace data
