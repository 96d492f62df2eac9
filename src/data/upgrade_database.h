#pragma once
#include <string>

#include "data/check_database.h"
#include "data/progress.h"
#include "data/schema_steps.h"

namespace data {

// What `brezo-db upgrade` did: the schema version found and the one left, the copy taken first (files
// only) and the check of the result.
struct UpgradeReport {
    int from = 0;
    int to = 0;
    std::string backup; // empty when no copy was taken
    CheckReport check;
};

// Brings the agency's file `path` from any earlier schema version to this program's (the last of
// `steps`), one step at a time, all in one transaction, after copying it to `path`.v<from>.bak (or
// .v<from>-2.bak
// ... when one is there: none is overwritten); then checks it. Refused while a program has the file
// open (restore's databaseInUse); the file's lock is held exclusively from the copy to the last step.
// Throws engine::EngineError, the file unchanged: not the agency's, a newer version than this program's,
// a version no step starts from, the file in use, the copy or a step failed. `progress`
// hears the copy's pages, then the steps done of those to run.
UpgradeReport upgradeDatabase(const std::string &path, const ProgressFn &progress = {},
                              SchemaSteps steps = shippedSteps());

// The same on a server (`connection`, a libpq connection string), as the schema's owner; no copy (the
// server's own backups are the administrator's), every step in one transaction.
UpgradeReport upgradeServerDatabase(const std::string &connection, const ProgressFn &progress = {},
                                    SchemaSteps steps = shippedSteps());

} // namespace data
