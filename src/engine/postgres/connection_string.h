#pragma once
#include <map>
#include <string>

namespace engine {

// How a connection reaches its server.
enum class ServerLink {
    Local,       // a Unix socket or the loopback: nothing crosses a network
    VerifiedTls, // sslmode=verify-full: encrypted, and only to the server the certificate names
    Unverified,  // across a network with a weaker sslmode, which the administrator chose
};

// What the programs make of a connection string before connecting.
struct ConnectionPlan {
    ServerLink link = ServerLink::Local;
    std::string sslmode;    // in force across a network; empty when local and left unset
    bool addVerify = false; // the string leaves sslmode unset: the programs add sslmode=verify-full
};

// Parses a libpq connection string (keywords or a URI) with libpq itself. Throws EngineError, in Spanish,
// when it does not parse (kFileNotFound) or carries a secret (kReadOnly: password, sslpassword, or a
// URI's user:password): the message names only the keyword, never the string or libpq's own text, which
// may quote it. Reads the service file that the string (or PGSERVICE) names, and PGHOST, PGHOSTADDR and
// PGSSLMODE, as libpq would, for the host and sslmode that libpq would use. A connection string given as
// dbname is parsed and checked the same way, and its hosts count too.
ConnectionPlan planConnection(const std::string &connectionString);

// The decision itself, on the options in force (keyword -> value, unset ones absent): local when every
// address is a socket, `localhost` or a numeric loopback address; across a network, sslmode=verify-full
// unless one is set.
ConnectionPlan planFor(const std::map<std::string, std::string> &options);

// The plan as a person reads it: "local", "con TLS verificado", "sin verificar el servidor (sslmode=...)".
std::string describe(const ConnectionPlan &plan);

} // namespace engine
