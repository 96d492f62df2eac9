#include "engine/postgres/connection_string.h"

#include <arpa/inet.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "engine/engine_error.h"
#include "engine/postgres/libpq_library.h"
#include "engine/table_info.h"

namespace engine {

namespace {

// The keywords that carry a secret; the programs keep and show connection strings, so none may hold one.
constexpr const char *kSecrets[] = {"password", "sslpassword"};

std::vector<std::string> commaList(const std::string &text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

// A numeric loopback address: 127.0.0.0/8, ::1 or an IPv4-mapped 127 address. A name is looked up by
// whoever resolves it, so only `localhost` itself counts among names ("127.agencia" is a name).
bool numericLoopback(std::string address) {
    if (address.size() > 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

// A socket folder (or abstract socket), the libpq default socket, `localhost`, or a numeric loopback.
bool localAddress(const std::string &a) {
    return a.empty() || a[0] == '/' || a[0] == '@' || sameName(a, "localhost") || numericLoopback(a);
}

// What libpq would expand as a connection string in place of a database name.
bool looksLikeConnectionString(const std::string &value) {
    return value.find('=') != std::string::npos || value.starts_with("postgresql://") ||
           value.starts_with("postgres://");
}

std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Adds the options of `service` found in `file` that `options` lacks; true when the file defines it.
bool readService(const std::string &file, const std::string &service,
                 std::map<std::string, std::string> &options) {
    std::ifstream in(file);
    std::string line;
    bool inGroup = false, found = false;
    while (std::getline(in, line)) {
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        line.erase(0, start);
        if (line[0] == '[') {
            inGroup = line.substr(1, line.find(']') - 1) == service;
            found = found || inGroup;
        } else if (inGroup) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos)
                options.emplace(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    return found;
}

std::string homeFolder() {
    std::string home = environment("HOME");
    if (home.empty())
        if (const passwd *entry = getpwuid(geteuid()))
            home = entry->pw_dir;
    return home;
}

// The options libpq would take from a service file and the environment, under those the string sets:
// the user's service file first, the system's only when the user's lacks the service.
void addDefaults(std::map<std::string, std::string> &options) {
    const std::string service = options.count("service") ? options["service"] : environment("PGSERVICE");
    if (!service.empty()) {
        const std::string userFile = !environment("PGSERVICEFILE").empty()
                                         ? environment("PGSERVICEFILE")
                                         : homeFolder() + "/.pg_service.conf";
        const std::string systemFolder =
            !environment("PGSYSCONFDIR").empty() ? environment("PGSYSCONFDIR") : "/etc/postgresql-common";
        if (!readService(userFile, service, options))
            readService(systemFolder + "/pg_service.conf", service, options);
    }
    for (const auto &[keyword, variable] : {std::pair{"host", "PGHOST"}, std::pair{"hostaddr", "PGHOSTADDR"},
                                            std::pair{"sslmode", "PGSSLMODE"}})
        if (!options.count(keyword) && !environment(variable).empty())
            options[keyword] = environment(variable);
}

} // namespace

ConnectionPlan planFor(const std::map<std::string, std::string> &options) {
    const auto value = [&](const char *keyword) {
        const auto found = options.find(keyword);
        return found == options.end() ? std::string() : found->second;
    };
    // hostaddr, where given, is where libpq connects; host then only names the server for its certificate.
    const std::vector<std::string> hosts = commaList(value("host"));
    const std::vector<std::string> addresses = commaList(value("hostaddr"));
    bool local = true;
    for (size_t i = 0; i < std::max(hosts.size(), addresses.size()); ++i) {
        const std::string address = i < addresses.size() && !addresses[i].empty() ? addresses[i]
                                    : i < hosts.size()                            ? hosts[i]
                                                                                  : std::string();
        local = local && localAddress(address);
    }
    ConnectionPlan plan;
    plan.sslmode = value("sslmode");
    if (local) {
        plan.link = ServerLink::Local;
        return plan;
    }
    if (plan.sslmode.empty()) {
        plan.sslmode = "verify-full";
        plan.addVerify = true;
    }
    plan.link = plan.sslmode == "verify-full" ? ServerLink::VerifiedTls : ServerLink::Unverified;
    return plan;
}

namespace {

// A nested string in dbname is read and checked like the outer one, to a small depth.
constexpr int kDeepestNesting = 4;

// The options a string sets (parsed by libpq), secrets refused; a connection string given as the
// database's name is read the same way, and its hosts join the outer ones (`nestedHosts`).
std::map<std::string, std::string> checkedOptions(const std::string &connectionString, int depth,
                                                  std::vector<std::string> &nestedHosts) {
    PQconninfoOption *parsed =
        depth <= kDeepestNesting ? libpq().PQconninfoParse(connectionString.c_str(), nullptr) : nullptr;
    if (!parsed)
        // libpq's reason is not shown: it quotes the string, which may hold a password.
        throw EngineError(err::kFileNotFound, "La cadena de conexión no es válida.");
    std::map<std::string, std::string> options;
    for (PQconninfoOption *option = parsed; option->keyword; ++option)
        if (option->val)
            options[option->keyword] = option->val;
    libpq().PQconninfoFree(parsed);
    for (const char *secret : kSecrets)
        if (options.count(secret))
            throw EngineError(err::kReadOnly, std::string("La cadena de conexión lleva una contraseña (") +
                                                  secret +
                                                  "); el programa no la guarda ni la muestra. Use ~/.pgpass, "
                                                  "el acceso local (peer) o un certificado.");
    const auto dbname = options.find("dbname");
    if (dbname != options.end() && looksLikeConnectionString(dbname->second)) {
        std::map<std::string, std::string> nested = checkedOptions(dbname->second, depth + 1, nestedHosts);
        for (const char *keyword : {"hostaddr", "host"})
            if (nested.count(keyword))
                nestedHosts.push_back(nested[keyword]);
    }
    return options;
}

} // namespace

ConnectionPlan planConnection(const std::string &connectionString) {
    std::vector<std::string> nestedHosts;
    std::map<std::string, std::string> options = checkedOptions(connectionString, 0, nestedHosts);
    addDefaults(options);
    ConnectionPlan plan = planFor(options);
    // A host named only inside the nested string is across a network all the same.
    for (const std::string &hosts : nestedHosts)
        for (const std::string &address : commaList(hosts))
            if (plan.link == ServerLink::Local && !localAddress(address)) {
                std::map<std::string, std::string> remote = options;
                remote["host"] = address;
                remote.erase("hostaddr");
                plan = planFor(remote);
            }
    return plan;
}

std::string describe(const ConnectionPlan &plan) {
    switch (plan.link) {
    case ServerLink::Local:
        return "en este ordenador";
    case ServerLink::VerifiedTls:
        return "con TLS verificado";
    case ServerLink::Unverified:
        break;
    }
    return "sin verificar el servidor (sslmode=" + plan.sslmode + ")";
}

} // namespace engine
