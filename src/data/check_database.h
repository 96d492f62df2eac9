#pragma once
#include <string>
#include <vector>

#include "data/schema_steps.h"

namespace data {

// What `brezo-db check` finds in a file: identity and schema version, the file's integrity, links
// without their client, the tables, views, triggers and indexes, by what they mean (schema_meaning.h),
// against those `steps` make in an empty database, and the rows of each table and queue.
struct CheckReport {
    bool ok = true;
    std::vector<std::string> lines; // Spanish, one finding each; problems start with "ERROR: "
};

// Adds a problem line ("ERROR: " + line); the report is no longer ok.
void addProblem(CheckReport &report, const std::string &line);

CheckReport checkDatabase(const std::string &path, SchemaSteps steps = shippedSteps());

// Throws engine::EngineError when checkDatabase finds problems in `path`: "`what` 'path' no está en buen
// estado (its first problem); brezo-db check lo detalla. `notDone`".
void refuseUnhealthyFile(const std::string &path, const std::string &what, const std::string &notDone);

// The same for a database on a server (`connection` a libpq connection string): identity and version
// from its table esquema, links, the tables, views, triggers, functions and indexes against those
// `steps` make (by meaning, with owners and PUBLIC's rights, when the role may create a schema for the
// reference in a transaction it rolls back; else by name, as their text has them), triggers left off,
// counters behind their table's highest key, and the rows of each table and queue.
CheckReport checkServerDatabase(const std::string &connection, SchemaSteps steps = shippedSteps());

} // namespace data
