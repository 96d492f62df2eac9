#pragma once
#include <cstdint>
#include <string>

namespace engine {
class Database;
class DBEngine;
} // namespace engine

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
// The same on a connection the caller holds (a worker thread's own).
std::int64_t storeClientWithProperty(engine::Database &db, const NewClient &client,
                                     const NewProperty &property);

// The tables the store writes, and the column of each that a member fills (nullptr for none): what
// the store converts each text to, and so what an import checks it by before storing.
extern const char *const kClientTable;   // "clientes"
extern const char *const kPropertyTable; // "propiedades"
const char *clientColumnOf(std::string NewClient::*field);
const char *propertyColumnOf(std::string NewProperty::*field);

} // namespace intake
