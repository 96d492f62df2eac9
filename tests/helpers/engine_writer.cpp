// Adds clients to one database file through table record sets, each in its own write transaction, so a
// test can run several writers against the same file at once.
// Usage: engine_writer FILE COUNT TAG [edit]
// Prints "ready", waits for a line on standard input (so that all writers start together), then stores
// COUNT clients named TAG0, TAG1, ... with a property each; with "edit" it instead renames the first
// client of the clients-pending queue COUNT times through a dynaset, the way a data bar writes.
// Prints the error and exits 1 on the first failure.
#include <cstdio>
#include <iostream>
#include <string>

#include "engine/database.h"
#include "engine/records/dynaset.h"
#include "engine/records/recordset.h"
#include "support/queue_sources.h"

int main(int argc, char **argv) {
    if (argc != 4 && argc != 5) {
        std::fputs("usage: engine_writer FILE COUNT TAG [edit]\n", stderr);
        return 2;
    }
    const std::string file = argv[1];
    const int count = std::stoi(argv[2]);
    const std::string tag = argv[3];
    const bool edit = argc == 5 && std::string(argv[4]) == "edit";
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);
    try {
        for (int i = 0; edit && i < count; ++i) {
            engine::Dynaset queue(engine::Database::open(file), testsupport::sources::kClientesPendientes);
            queue.setValue(queue.columnIndex("Nombre"), tag + std::to_string(i));
            queue.update();
        }
        for (int i = 0; !edit && i < count; ++i) {
            auto db = engine::Database::open(file);
            engine::Transaction transaction(*db);
            auto clientes = db->openRecordset("clientes");
            clientes->addNew();
            clientes->setField("Nombre", tag + std::to_string(i));
            clientes->setField("Edad", "40");
            const std::int64_t numero = clientes->update();
            auto propiedades = db->openRecordset("propiedades");
            propiedades->addNew();
            propiedades->setField("NumeroCliente", numero);
            propiedades->setField("Calle", tag + std::to_string(i));
            propiedades->update();
            transaction.commit();
        }
    } catch (const engine::EngineError &e) {
        std::fprintf(stderr, "%d %s\n", e.number(), e.text().c_str());
        return 1;
    }
    return 0;
}
