// Stores clients with their properties into one database file through the intake's own store, so a
// test can run several of these at once against the same file.
// Usage: intake_writer FILE COUNT TAG
// Prints "ready", waits for a line on standard input (so every writer starts together), then stores
// COUNT clients; client i gets the name TAGi and its property the street TAGi.
#include <cstdio>
#include <iostream>
#include <string>

#include "engine/database.h"
#include "intake/client_intake_store.h"
#include "support/intake_sample.h"

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fputs("usage: intake_writer FILE COUNT TAG\n", stderr);
        return 2;
    }
    const std::string file = argv[1];
    const int count = std::stoi(argv[2]);
    const std::string tag = argv[3];

    engine::DBEngine::instance().setLocation(file);
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);

    try {
        for (int i = 0; i < count; ++i) {
            const std::string id = tag + std::to_string(i);
            const testsupport::IntakeSample sample = testsupport::intakeSample("comprador", id);
            intake::storeClientWithProperty(engine::DBEngine::instance(), sample.client, sample.property);
        }
    } catch (const engine::EngineError &e) {
        std::fprintf(stderr, "%d %s\n", e.number(), e.text().c_str());
        return 1;
    }
    return 0;
}
