#pragma once
#include <cstdint>
#include <string>

namespace engine {
class DBEngine;
}

namespace intake {

// A new client as typed: every value is the box's text; converting it is the engine's work.
struct NewClient {
    std::string type; // "comprador", "vendedor"...
    std::string name;
    std::string firstSurname;
    std::string secondSurname;
    std::string nif;
    std::string age;
    std::string phone;
    std::string postalCode;
    std::string street;
    std::string number;
    std::string city;
};

// The property the new client brings, as typed.
struct NewProperty {
    std::string type;
    std::string phone;
    std::string postalCode;
    std::string street;
    std::string number;
    std::string city;
    std::string province;
    std::string appraisal;
};

// Stores one client row and that client's property row, both or neither (one write transaction). The
// property takes the number of the client row saved here, read from that row itself, so it stays
// right with other writers. Returns the new client's NumeroCliente; throws engine::EngineError and
// stores nothing on any failure (missing file, refused value).
std::int64_t storeClientWithProperty(engine::DBEngine &dbEngine, const NewClient &client,
                                     const NewProperty &property);

} // namespace intake
