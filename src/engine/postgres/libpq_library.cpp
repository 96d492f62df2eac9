#include "engine/postgres/libpq_library.h"

#include <dlfcn.h>

#include <string>

#include "engine/engine_error.h"

namespace engine {

namespace {

struct Loaded {
    LibPq functions;
    std::string failure; // empty when every function was found
};

Loaded load() {
    Loaded loaded;
    // The library's own name, stable since 2005; RTLD_LOCAL keeps its symbols out of everyone's lookups.
    void *library = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        loaded.failure = "No se puede usar el servidor de la base de datos: falta la biblioteca de "
                         "PostgreSQL (libpq.so.5). Instale el paquete libpq5.";
        return loaded;
    }
#define BREZO_LIBPQ_RESOLVE(name)                                                                            \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                      \
    if (!loaded.functions.name && loaded.failure.empty())                                                    \
        loaded.failure = "No se puede usar el servidor de la base de datos: la biblioteca de PostgreSQL "    \
                         "instalada (libpq.so.5) es demasiado antigua, le falta " #name ".";
    BREZO_LIBPQ_FUNCTIONS(BREZO_LIBPQ_RESOLVE)
#undef BREZO_LIBPQ_RESOLVE
    return loaded; // the library stays loaded for the run
}

} // namespace

const LibPq &libpq() {
    static const Loaded loaded = load();
    if (!loaded.failure.empty())
        throw EngineError(err::kServerUnavailable, loaded.failure);
    return loaded.functions;
}

} // namespace engine
