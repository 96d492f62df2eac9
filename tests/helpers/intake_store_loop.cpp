// Stores clients with their properties through the intake's own store, one after another, until it is
// killed. After each store has returned it prints the client's number on a line of its own, flushed at
// once, so whoever kills it knows which clients were acknowledged.
// Usage: intake_store_loop FILE TAG    (client i gets the name TAGi, its property the street TAGi)
#include <cstdio>
#include <string>

#include "engine/database.h"
#include "intake/client_intake_store.h"
#include "support/intake_sample.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("usage: intake_store_loop FILE TAG\n", stderr);
        return 2;
    }
    engine::DBEngine::instance().setLocation(argv[1]);
    const std::string tag = argv[2];
    try {
        for (long i = 0;; ++i) {
            const std::string id = tag + std::to_string(i);
            testsupport::IntakeSample sample = testsupport::intakeSample("vendedor", id);
            sample.property.appraisal = "150.000";
            const std::int64_t numero =
                intake::storeClientWithProperty(engine::DBEngine::instance(), sample.client, sample.property);
            std::printf("%lld\n", static_cast<long long>(numero));
            std::fflush(stdout);
        }
    } catch (const engine::EngineError &e) {
        std::fprintf(stderr, "%d %s\n", e.number(), e.text().c_str());
        return 1;
    }
}
