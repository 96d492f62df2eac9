#pragma once

namespace engine {
class Database;
}

namespace data {

// Adds a small set of Spanish clients, properties and contracts that puts entries in all five queues:
// clients pending acceptance, accepted clients waiting for a contract, properties with a pending
// service request, properties waiting for an appraisal, and modified contracts (one client with two).
// Goes through the engine's table record sets, in one transaction.
void fillDemo(engine::Database &db);

} // namespace data
