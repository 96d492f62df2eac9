/*
 * Hands out the compiled-in schema steps and joins their SQL, step after step in list order, into
 * one script for either the file or the server.
 */
#include "data/schema_steps.h"

#include "schema_sql.h"

namespace data {

SchemaSteps shippedSteps() {
    return kSchemaSteps;
}

std::string fileSchemaSql(SchemaSteps steps) {
    std::string sql;
    for (const SchemaStep &step : steps)
        sql += std::string(step.file) + "\n";
    return sql;
}

std::string serverSchemaSql(SchemaSteps steps) {
    std::string sql;
    for (const SchemaStep &step : steps)
        sql += std::string(step.server) + "\n";
    return sql;
}

} // namespace data
