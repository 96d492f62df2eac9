/*
 * Generates synthetic clients, each with one property and every second one with a contract, and
 * loads them into either an SQLite file or a PostgreSQL server. BulkClient derives every field
 * from the client's ordinal alone, so the same count yields the same field values on both back
 * ends. On a file, three prepared INSERTs run per client inside one transaction, and the property
 * and contract take the key that the client INSERT returns. On a server, three COPY streams run
 * one after another with keys computed from counters read up front, and the counters are set past
 * those keys afterwards.
 */
#include "data/bulk_data.h"

#include <sqlite3.h>

#include <array>
#include <functional>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "data/server_database.h"
#include "engine/database.h"
#include "engine/sqlite/sqlite_util.h"
#include "engine/text/value_text.h"

namespace data {

namespace {

// pick cycles through these pools by index modulo their length, so pools of different sizes (16
// first names, 14 surnames) combine into many distinct name pairs.
constexpr std::array kNombres = {"María",  "José",   "Lucía", "Antonio", "Carmen", "Francisco",
                                 "Isabel", "Manuel", "Ana",   "Javier",  "Elena",  "Pablo",
                                 "Laura",  "David",  "Marta", "Sergio"};
constexpr std::array kApellidos = {"García", "Martínez", "López",   "Sánchez", "Fernández",
                                   "Gómez",  "Díaz",     "Moreno",  "Romero",  "Navarro",
                                   "Torres", "Ruiz",     "Jiménez", "Vega"};
constexpr std::array kLocalidades = {"Madrid", "Barcelona", "Sevilla", "Valencia", "Zaragoza", "Málaga",
                                     "Bilbao", "Murcia",    "Palma",   "Oviedo",   "Granada",  "Alicante"};
constexpr std::array kTiposPropiedad = {"Piso",    "Ático", "Chalet adosado", "Local comercial",
                                        "Estudio", "Dúplex"};
// nif() indexes this 23-character string with dni % 23, so the index always stays within it.
constexpr const char *kLetrasNif = "TRWAGMYFPDXBNJZSQVHLCKE";

// Wraps any index into the array: with the 12 localities, client 13 gets index 1 and client 12
// gets index 0.
template <typename Array> const char *pick(const Array &values, std::int64_t i) {
    return values[static_cast<size_t>(i) % values.size()];
}

// Fixed width: pads on the left with zeros, or keeps only the last `width` digits when the number
// is longer. For example, digits(42, 5) gives "00042" and digits(1234567, 5) gives "34567".
std::string digits(std::int64_t value, int width) {
    std::string text = std::to_string(value);
    return text.size() >= static_cast<size_t>(width)
               ? text.substr(text.size() - static_cast<size_t>(width))
               : std::string(static_cast<size_t>(width) - text.size(), '0') + text;
}

} // namespace

void tuneProcessForBulkLoad() {
    // sqlite3_config only takes effect before SQLite is initialized, which is why this has to run
    // before any database is opened.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
#if defined(__GLIBC__)
    // Lets up to 1 << 30 bytes (1 GiB) of free memory sit at the top of the heap before glibc
    // trims it.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

namespace {

// The i-th generated client (from 1), its property and its contract, the same on a file and a server.
struct BulkClient {
    // Computes once the fields used by several accessors. For example, number 3 gives vendedor
    // false, dni 23757, telefono "6" + digits(111, 8) = "600000111", codigoPostal digits(1003, 5)
    // = "01003" and localidad "Valencia". Because of the modulo, codigoPostal is at most "51999",
    // and dni stays below 8 digits for nif().
    explicit BulkClient(std::int64_t number)
        : i(number), vendedor(number % 2 == 0), dni((number * 7919) % 100000000),
          telefono("6" + digits(number * 37, 8)), codigoPostal(digits(1000 + number % 51000, 5)),
          localidad(pick(kLocalidades, number)) {}
    const char *tipo() const { return vendedor ? "vendedor" : "comprador"; }
    const char *nombre() const { return pick(kNombres, i); }
    const char *primerApellido() const { return pick(kApellidos, i); }
    // Uses i / 7, so the second surname changes only every seven clients and drifts against the
    // first surname's cycle.
    const char *segundoApellido() const { return pick(kApellidos, i / 7); }
    // For dni 23757 this gives "00023757" followed by the letter at index 23757 % 23 = 21.
    std::string nif() const { return digits(dni, 8) + kLetrasNif[dni % 23]; }
    // Ages run from 18 to 87.
    std::int64_t edad() const { return 18 + i % 70; }
    std::string calle() const { return "Calle " + std::string(pick(kApellidos, i / 3)); }
    std::string numero() const { return std::to_string(1 + i % 200); }

    const char *tipoPropiedad() const { return pick(kTiposPropiedad, i); }
    // Every fourth client has no appraisal (null). The others range from 60000 to 459000 in steps
    // of 1000.
    engine::Value tasacion() const {
        return i % 4 == 0 ? engine::Value() : engine::Value(std::int64_t{60000 + (i % 400) * 1000});
    }
    // Every third client has the service text, and the rest have null.
    engine::Value servicio() const {
        return i % 3 == 0 ? engine::Value(std::string("Visita con el cliente")) : engine::Value();
    }
    std::string calleProp() const { return "Avenida " + std::string(pick(kApellidos, i / 5)); }
    std::string numeroProp() const { return std::to_string(1 + i % 90); }

    // Contracts go to even clients. contratoModificado picks multiples of 4, which are all even,
    // so every modified contract belongs to a client that actually has a contract.
    bool hasContract() const { return i % 2 == 0; }
    // Month 1–12 and day 1–28 always form a valid 2024 date. For example, i = 30 gives month 7,
    // day 3.
    std::string fechaAlta() const { return engine::isoText(2024, int(1 + i % 12), int(1 + i % 28)); }
    bool contratoModificado() const { return i % 4 == 0; }

    std::int64_t i;
    bool vendedor;
    std::int64_t dni;
    std::string telefono, codigoPostal;
    // Points into the static locality pool, so it outlives any BulkClient.
    const char *localidad;
};

// How many clients go by between two words to `progress`.
constexpr std::int64_t kClientsPerProgress = 4096;

void fillBulkFile(engine::Database &db, std::int64_t clients, const ProgressFn &progress) {
    // Room for the whole load in memory: a small page cache spills to the journal and reads pages back
    // from it again and again, which takes minutes instead of seconds.
    db.connection().execute("PRAGMA cache_size = -1048576");
    // The commit comes only after the last client, so the whole load is written as one
    // transaction.
    engine::Transaction transaction(db);
    // ?11 is bound once but fills both Localidad and Provincia. RETURNING hands back the
    // NumeroCliente that the file assigns, which the property and contract rows need.
    engine::Statement client(
        db, "INSERT INTO \"clientes\" (\"TipoCliente\", \"ClienteAceptado\", \"Nombre\", \"PrimerApellido\", "
            "\"SegundoApellido\", \"NIF\", \"Edad\", \"Telefono\", \"CodigoPostal\", \"Calle\", \"Numero\", "
            "\"Localidad\", \"Provincia\", \"Pais\") "
            "VALUES (?1, false, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11, 'España') RETURNING "
            "\"NumeroCliente\"");
    engine::Statement property(
        db, "INSERT INTO \"propiedades\" (\"NumeroCliente\", \"TipoPropiedad\", \"Tasacion\", \"Servicio\", "
            "\"Telefono\", \"CodigoPostal\", \"Calle\", \"Numero\", \"Localidad\", \"Provincia\", \"Pais\") "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9, 'España')");
    engine::Statement contract(
        db,
        "INSERT INTO \"contratos\" (\"NumeroCliente\", \"TipoContrato\", \"ContratoActivo\", \"FechaAlta\", "
        "\"ContratoModificado\") VALUES (?1, ?2, true, ?3, ?4)");
    // With clients ≤ 0, the loop inserts nothing and the empty transaction still commits.
    for (std::int64_t i = 1; i <= clients; ++i) {
        const BulkClient c(i);
        client.bind(1, std::string(c.tipo()));
        client.bind(2, std::string(c.nombre()));
        client.bind(3, std::string(c.primerApellido()));
        client.bind(4, std::string(c.segundoApellido()));
        client.bind(5, c.nif());
        client.bind(6, c.edad());
        client.bind(7, c.telefono);
        client.bind(8, c.codigoPostal);
        client.bind(9, c.calle());
        client.bind(10, c.numero());
        client.bind(11, std::string(c.localidad));
        client.step();
        // Read before reset(), because resetting the statement discards the RETURNING row.
        const std::int64_t numeroCliente = client.columnKey(0, 0);
        // Resetting lets the next client rebind and reuse the same prepared statement instead of
        // preparing it again.
        client.reset();

        property.bind(1, numeroCliente);
        property.bind(2, std::string(c.tipoPropiedad()));
        property.bind(3, c.tasacion());
        property.bind(4, c.servicio());
        property.bind(5, c.telefono);
        property.bind(6, c.codigoPostal);
        property.bind(7, c.calleProp());
        property.bind(8, c.numeroProp());
        property.bind(9, std::string(c.localidad));
        property.step();
        property.reset();

        if (c.hasContract()) {
            contract.bind(1, numeroCliente);
            // Only even clients have contracts and even clients are sellers, so every contract
            // written here has type "vendedor".
            contract.bind(2, std::string(c.tipo()));
            contract.bind(3, c.fechaAlta());
            contract.bind(4, std::int64_t{c.contratoModificado() ? 1 : 0});
            contract.step();
            contract.reset();
        }
        // Reports every 4096 clients and at the end. For example, 10000 clients report at 4096,
        // 8192 and 10000.
        if (progress && (i % kClientsPerProgress == 0 || i == clients))
            progress({"clientes", i, clients});
    }
    transaction.commit();
    // Goes back to SQLite's default cache size once committed, so the large cache set above does
    // not persist on this connection.
    db.connection().execute("PRAGMA cache_size = -2000");
}

// One COPY of a table's generated rows; `row` writes client i's row (if it has one) and says whether
// it wrote one.
// `progress` hears `what` for the clients gone through, after each batch.
void copyGenerated(engine::Connection &server, const std::string &copy, std::int64_t clients,
                   const std::function<bool(CopyRow &, const BulkClient &)> &row, const char *what,
                   const ProgressFn &progress) {
    // Kept outside the callback so each call resumes at the client where the previous batch
    // stopped.
    std::int64_t i = 1;
    // Each call fills `batch` until it reaches kCopyBatchBytes or the clients run out, then
    // returns whether any clients remain.
    server.copyIn(copy, [&](std::string &batch) {
        // The size is checked before a row is written, so a batch can overrun kCopyBatchBytes by
        // one row.
        for (; i <= clients && batch.size() < kCopyBatchBytes; ++i) {
            CopyRow out(batch);
            // A row is ended only when the callback wrote one. Clients without a contract leave
            // nothing in the contratos stream.
            if (row(out, BulkClient(i)))
                out.end();
        }
        // i - 1 counts clients gone through, including those that produced no row.
        if (progress)
            progress({what, i - 1, clients});
        return i <= clients;
    });
}

// COPY with the keys given here, drawn from each counter, and the triggers off (see loadWithoutRules):
// row by row, every insert would update the same counter row of recuentos, which the server makes
// slower with each update of one transaction.
void fillBulkServer(engine::Database &db, std::int64_t clients, const ProgressFn &progress) {
    engine::Connection &server = db.connection();
    engine::Transaction transaction(db);
    loadWithoutRules(server, [&] {
        // The tables are locked against other writers now: nobody draws these numbers meanwhile.
        const std::int64_t firstClient = nextCounterValue(server, "clientes", "NumeroCliente");
        // Each counter is drawn once, and the COPY rows then use consecutive keys starting from
        // it.
        const std::int64_t firstProperty = nextCounterValue(server, "propiedades", "NumeroPropiedad");
        const std::int64_t firstContract = nextCounterValue(server, "contratos", "NumeroContrato");
        copyGenerated(
            server,
            "COPY \"clientes\" (\"NumeroCliente\", \"TipoCliente\", \"ClienteAceptado\", \"Nombre\", "
            "\"PrimerApellido\", \"SegundoApellido\", \"NIF\", \"Edad\", \"Telefono\", \"CodigoPostal\", "
            "\"Calle\", \"Numero\", \"Localidad\", \"Provincia\", \"Pais\") FROM STDIN",
            clients,
            [&](CopyRow &row, const BulkClient &c) {
                // Client i gets key firstClient + i - 1, so client 1 takes the counter's value.
                row.number(firstClient + c.i - 1).text(c.tipo()).yesNo(false).text(c.nombre());
                row.text(c.primerApellido()).text(c.segundoApellido()).text(c.nif()).number(c.edad());
                row.text(c.telefono).text(c.codigoPostal).text(c.calle()).text(c.numero());
                // The locality is written twice, filling both Localidad and Provincia, as ?11 does
                // on a file.
                row.text(c.localidad).text(c.localidad).text("España");
                return true;
            },
            "clientes", progress);
        copyGenerated(
            server,
            "COPY \"propiedades\" (\"NumeroCliente\", \"NumeroPropiedad\", \"TipoPropiedad\", "
            "\"Tasacion\", \"Servicio\", \"Telefono\", \"CodigoPostal\", \"Calle\", \"Numero\", "
            "\"Localidad\", \"Provincia\", \"Pais\") FROM STDIN",
            clients,
            [&](CopyRow &row, const BulkClient &c) {
                // Each client owns exactly one property, so the property key runs in step with the
                // client key.
                row.number(firstClient + c.i - 1).number(firstProperty + c.i - 1);
                row.text(c.tipoPropiedad()).value(c.tasacion()).value(c.servicio()).text(c.telefono);
                row.text(c.codigoPostal).text(c.calleProp()).text(c.numeroProp()).text(c.localidad);
                row.text(c.localidad).text("España");
                return true;
            },
            "propiedades", progress);
        copyGenerated(
            server,
            "COPY \"contratos\" (\"NumeroCliente\", \"NumeroContrato\", \"TipoContrato\", "
            "\"ContratoActivo\", \"FechaAlta\", \"ContratoModificado\") FROM STDIN",
            clients,
            [&](CopyRow &row, const BulkClient &c) {
                if (!c.hasContract())
                    return false;
                // Only even i reach here, so i / 2 runs 1, 2, 3 and the contract keys stay
                // contiguous. For example, i = 2 gets firstContract and i = 4 gets firstContract +
                // 1.
                row.number(firstClient + c.i - 1).number(firstContract + c.i / 2 - 1).text(c.tipo());
                row.yesNo(true).text(c.fechaAlta()).yesNo(c.contratoModificado());
                return true;
            },
            "contratos", progress);
        // Records the last key used in each table. For 5 clients, the contracts (i = 2 and 4) used
        // firstContract and firstContract + 1, which is firstContract + 5 / 2 - 1.
        setCounter(server, "clientes", "NumeroCliente", firstClient + clients - 1);
        setCounter(server, "propiedades", "NumeroPropiedad", firstProperty + clients - 1);
        setCounter(server, "contratos", "NumeroContrato", firstContract + clients / 2 - 1);
    });
    transaction.commit();
    // Runs after the commit so the planner's statistics reflect the newly loaded rows.
    server.execute("ANALYZE");
}

} // namespace

void fillBulk(engine::Database &db, std::int64_t clients, const ProgressFn &progress) {
    switch (db.backend()) {
    case engine::Backend::sqliteFile:
        fillBulkFile(db, clients, progress);
        break;
    case engine::Backend::postgresServer:
        fillBulkServer(db, clients, progress);
        break;
    }
}

} // namespace data
