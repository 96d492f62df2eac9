#include "engine/connection.h"

#include "engine/engine_error.h"
#include "engine/schema_version.h"

namespace engine {

std::int64_t Connection::copyIn(const std::string &, const std::function<bool(std::string &)> &) {
    throw EngineError(err::kInternal, "La base de datos '" + name() + "' no admite COPY.");
}

const BackendEntry &backendEntry(Backend backend) {
    for (const BackendEntry *entry : builtBackends())
        if (entry->backend == backend)
            return *entry;
    // A build without the server's room: a connection string is refused here, before anything is opened.
    const std::string what =
        backend == Backend::postgresServer ? "servidores PostgreSQL" : "archivos de base de datos";
    throw EngineError(err::kServerUnavailable, "Este programa se ha construido sin acceso a " + what + ".");
}

void checkSchemaVersion(const std::string &database, std::int64_t version, const std::string &upgradeTarget,
                        int expected) {
    if (version == expected)
        return;
    std::string text = "La base de datos '" + database + "' tiene la versión " + std::to_string(version) +
                       " del esquema y este programa necesita la " + std::to_string(expected) + ".";
    // An older one is brought up to date in place; a newer one needs a newer program.
    if (version < expected)
        text += " Hay que actualizarla antes de usarla, con todos los programas cerrados: brezo-db upgrade " +
                upgradeTarget + " (no se ha guardado nada).";
    throw EngineError(err::kWrongVersion, text);
}

} // namespace engine
