/*
 * Turns a PostgreSQL failure into the engine's EngineError: pgError chooses the error number from
 * the SQLSTATE, by exact code or by its two-letter class, and builds a Spanish text that names the
 * server in quotes. When the code is empty because the connection itself failed, it falls back to
 * the English words in the message. Refused values are passed on to the column rules' refusal
 * builders. The three fixed builders at the end cover a session lost before, during or after a
 * COMMIT.
 */
#include "engine/postgres/pg_errors.h"

#include <array>

#include "engine/text/column_rules.h"

namespace engine {

namespace {

// Case-sensitive substring test, so only the exact English wording matches.
bool mentions(const std::string &text, const char *part) {
    return text.find(part) != std::string::npos;
}

// libpq gives no code for a refused login, only its text; these are the server's and libpq's own words.
bool loginRefused(const std::string &message) {
    // Reached only when there is no SQLSTATE; any one sign anywhere in the message is enough, and
    // `role "` catches texts such as role "x" does not exist.
    static constexpr std::array kSigns = {
        "authentication failed",   "no password supplied", "pg_hba.conf", "role \"",
        "password authentication", "certificate"};
    for (const char *sign : kSigns)
        if (mentions(message, sign))
            return true;
    return false;
}

// The first "quoted" name in a text, as the server's details give a column.
std::string firstQuoted(const std::string &text) {
    // Returns the text between the first two double quotes: for Column "id" is an identity column
    // it gives id; with no quote, or an opening quote never closed, it gives an empty string.
    const size_t open = text.find('"');
    const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    return close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
}

} // namespace

// The tests run in order and the first match wins, so the specific foreign-key case must stay
// before the general class-23 one. For an empty code, the login and missing-database checks must
// stay before the catch-all unavailable one. Anything unmatched becomes kInternal with the code
// appended.
EngineError pgError(const PgDiagnostics &d, const std::string &server) {
    const std::string named = "'" + server + "'";
    const std::string &code = d.sqlstate;
    // Class 28 is invalid authorization, such as a wrong password.
    if (code.starts_with("28") || (code.empty() && loginRefused(d.message)))
        return EngineError(err::kLoginRefused, "El servidor de base de datos " + named +
                                                   " no admite el acceso: " + d.message +
                                                   ". Compruebe el usuario y su acceso (~/.pgpass, acceso "
                                                   "local o certificado).");
    // 3D000 is a database that does not exist; without a code, both phrases must appear.
    if (code == "3D000" ||
        (code.empty() && mentions(d.message, "database \"") && mentions(d.message, "does not exist")))
        return EngineError(err::kFileNotFound,
                           "No se puede abrir la base de datos " + named + ": " + d.message + ".");
    // Class 08 is a connection failure, 57P an operator intervention such as a shutdown, and 53300
    // too many connections; every empty code not caught above lands here.
    if (code.empty() || code.starts_with("08") || code.starts_with("57P") || code == "53300")
        return EngineError(err::kServerUnavailable,
                           "No se puede conectar con el servidor de base de datos " + named + ": " +
                               d.message + ". Compruebe que está en marcha y vuelva a intentarlo.");
    // 55P03 is a lock not obtained within lock_timeout, which connect sets to 5 s; 40P01 is a
    // deadlock, and 40001 a serialization failure.
    if (code == "55P03" || code == "40P01" || code == "40001")
        return EngineError(err::kLocked,
                           "La base de datos " + named +
                               " está bloqueada por otro usuario; inténtelo de nuevo más tarde.");
    // A foreign-key failure on one of the two client constraints, from a row that names a missing
    // client, gets its own text.
    if (code == "23503" && d.table != "clientes" &&
        (d.constraint == "propiedades_cliente" || d.constraint == "contratos_cliente"))
        return databaseRefusal("No existe ningún cliente con ese NumeroCliente");
    if (code == "428C9") {
        // 428C9 is a write to a generated-always column; when the column field is empty, the first
        // quoted name in the detail stands in.
        const std::string column = d.column.empty() ? firstQuoted(d.detail) : d.column;
        return serverRefusal(code, d.table, column, d.constraint, d.detail);
    }
    // The schema's own refusal to delete a client that still has rows says why in Spanish.
    if (code == "23503" && d.table == "clientes" && !mentions(d.message, "violates"))
        return databaseRefusal(d.message);
    // A value the column's type or rule refuses: the file's checks refuse the same ones.
    if (code.starts_with("23"))
        return serverRefusal(code, d.table, d.column, d.constraint, d.detail);
    // Class 22 is a data exception, such as text that is not a number, and 42804 a type mismatch.
    if (code.starts_with("22") || code == "42804")
        return serverTypeRefusal(d.message);
    // Undefined table, column or function; checkIdentity relies on this number to tell a database
    // without the identity table.
    if (code == "42P01" || code == "42703" || code == "42883")
        return EngineError(err::kObjectNotFound, "No se encuentra el objeto pedido: " + d.message + ".");
    // 42501 is a missing privilege and 25006 a write inside a read-only transaction.
    if (code == "42501" || code == "25006")
        return EngineError(err::kReadOnly,
                           "No se puede escribir en la base de datos " + named + " (" + d.message + ").");
    return EngineError(err::kInternal,
                       "Error de la base de datos " + named + ": " + d.message + " (" + code + ").");
}

EngineError pgTransactionLost(const std::string &server) {
    return EngineError(err::kServerUnavailable,
                       "Se ha perdido la conexión con el servidor de base de datos '" + server +
                           "' antes de terminar; no se ha guardado nada. Compruebe que está en marcha y "
                           "vuelva a intentarlo.");
}

EngineError pgCommitUnknown(const std::string &server) {
    return EngineError(err::kServerUnavailable,
                       "Se ha perdido la conexión con el servidor de base de datos '" + server +
                           "' mientras guardaba: puede que los datos se hayan guardado o no. Compruébelo "
                           "antes de volver a intentarlo.");
}

// kInternal rather than kServerUnavailable, since the server did answer; commit throws this when
// the command status is not COMMIT.
EngineError pgCommitRolledBack(const std::string &server) {
    return EngineError(err::kInternal, "El servidor de base de datos '" + server +
                                           "' ha deshecho la operación; no se ha guardado nada.");
}

} // namespace engine
