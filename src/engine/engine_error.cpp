/*
 * Builds the kRecordDeleted error that names the table whose row another program deleted.
 */
#include "engine/engine_error.h"

namespace engine {

EngineError rowDeletedElsewhere(const std::string &table) {
    return EngineError(err::kRecordDeleted, "Otro usuario ha eliminado este registro de '" + table + "'.");
}

} // namespace engine
