#pragma once
#include <span>
#include <string>

namespace data {

// One step of the agency's schema, for a file and for a server. The first of a list is the base: it
// makes its version whole in an empty database. Each later one brings a database of `version` - 1 to
// `version`. A new database takes every step; an old one those after its version.
struct SchemaStep {
    int version;
    const char *file;
    const char *server;
};
using SchemaSteps = std::span<const SchemaStep>;

// The steps this program ships (src/data/upgrades): the base, then one per version up to
// engine::kSchemaVersion.
SchemaSteps shippedSteps();

// The SQL that makes an empty database one of the last version of `steps`: every step's, in order.
std::string fileSchemaSql(SchemaSteps steps = shippedSteps());
std::string serverSchemaSql(SchemaSteps steps = shippedSteps());

} // namespace data
