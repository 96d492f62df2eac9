#pragma once
#include <string>

#include "engine/engine_error.h"

namespace engine {

// What the server said of a failure: its code (empty when the connection itself failed) and the fields
// the messages are made from.
struct PgDiagnostics {
    std::string sqlstate;
    std::string message;
    std::string detail;
    std::string table;
    std::string column;
    std::string constraint;
};

// The engine's error for a server failure, with the number and Spanish text the same failure has on
// the file; `server` names the server for the user.
EngineError pgError(const PgDiagnostics &diagnostics, const std::string &server);

// The session ended with a transaction open and before its COMMIT was sent: none of it was stored.
EngineError pgTransactionLost(const std::string &server);
// The session ended after COMMIT was sent and before the server answered: it may have been stored or not.
EngineError pgCommitUnknown(const std::string &server);
// The server answered COMMIT by rolling the transaction back.
EngineError pgCommitRolledBack(const std::string &server);

} // namespace engine
