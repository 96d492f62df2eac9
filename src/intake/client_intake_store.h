#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace engine {
class DBEngine;
}

namespace intake {

// The texts of the intake window's boxes, Text1 at index 0 up to Text19 at index 18, as typed.
using IntakeTexts = std::array<std::string, 19>;

// Stores one client row and that client's property row, both or neither (one write transaction).
// Every value goes to the engine as the box's text; converting it is the engine's work. The property
// takes the number of the client row saved here, read from that row itself, so it stays right with
// other writers. Returns the new client's NumeroCliente; throws engine::EngineError and stores nothing
// on any failure (missing file, refused value).
std::int64_t storeClientWithProperty(engine::DBEngine &dbEngine, const IntakeTexts &texts);

}  // namespace intake
