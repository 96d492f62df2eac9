// Stores clients with their properties through the intake's own store, one after another, until it is
// killed. After each store has returned it prints the client's number on a line of its own, flushed at
// once, so whoever kills it knows which clients were acknowledged.
// Usage: intake_store_loop FILE TAG    (client i gets the name TAGi, its property the street TAGi)
#include <cstdio>
#include <string>

#include "engine/database.h"
#include "intake/client_intake_store.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("usage: intake_store_loop FILE TAG\n", stderr);
        return 2;
    }
    engine::DBEngine::instance().setLocation(argv[1]);
    const std::string tag = argv[2];
    try {
        for (long i = 0;; ++i) {
            intake::IntakeTexts texts{};
            const std::string id = tag + std::to_string(i);
            texts[0] = "vendedor";
            texts[1] = id;         // Nombre
            texts[5] = "40";       // Edad
            texts[13] = id;        // Calle of the property (Text14)
            texts[18] = "150.000"; // Tasacion
            const std::int64_t numero = intake::storeClientWithProperty(engine::DBEngine::instance(), texts);
            std::printf("%lld\n", static_cast<long long>(numero));
            std::fflush(stdout);
        }
    } catch (const engine::EngineError &e) {
        std::fprintf(stderr, "%d %s\n", e.number(), e.text().c_str());
        return 1;
    }
}
