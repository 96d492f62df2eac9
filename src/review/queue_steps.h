#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace engine {
class Database;
}

namespace review::steps {

// The work behind each queue's accept button, on one entry by its key. Each runs in one transaction
// of its own and throws engine::EngineError: 3167 when another desk deleted the entry meanwhile.

// The client is accepted: it leaves the queue of clients to accept.
void acceptClient(engine::Database &db, std::int64_t client);
// The property's service request is handled: emptied, it leaves the queue of services.
void acceptService(engine::Database &db, std::int64_t property);
// The contract is reviewed: no longer marked modified.
void markContractReviewed(engine::Database &db, std::int64_t contract);

struct NewContract {
    std::int64_t client = 0;
    std::string type; // as the screen shows it
    std::chrono::year_month_day signedOn;
};
// Stores the client's contract, active and marked modified. Refused when another desk deleted the
// client, or when the client has a contract already (3027; another desk's, or this one's a moment ago);
// two desks confirming at once store one contract.
void confirmContract(engine::Database &db, const NewContract &contract);

} // namespace review::steps
