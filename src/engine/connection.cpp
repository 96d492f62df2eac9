#include "engine/connection.h"

#include "engine/engine_error.h"
#include "engine/schema_version.h"

namespace engine {

void checkSchemaVersion(const std::string &database, std::int64_t version) {
    if (version != kSchemaVersion)
        throw EngineError(err::kWrongVersion, "La base de datos '" + database + "' tiene la versión " +
                                                  std::to_string(version) +
                                                  " del esquema y este programa necesita la " +
                                                  std::to_string(kSchemaVersion) + ".");
}

} // namespace engine
