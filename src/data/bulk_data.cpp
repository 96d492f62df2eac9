#include "data/bulk_data.h"

#include <sqlite3.h>

#include <array>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/database.h"
#include "engine/sqlite_util.h"
#include "engine/value_text.h"

namespace data {

namespace {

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
constexpr const char *kLetrasNif = "TRWAGMYFPDXBNJZSQVHLCKE";

template <typename Array> const char *pick(const Array &values, std::int64_t i) {
    return values[static_cast<size_t>(i) % values.size()];
}

std::string digits(std::int64_t value, int width) {
    std::string text = std::to_string(value);
    return text.size() >= static_cast<size_t>(width)
               ? text.substr(text.size() - static_cast<size_t>(width))
               : std::string(static_cast<size_t>(width) - text.size(), '0') + text;
}

} // namespace

void tuneProcessForBulkLoad() {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

void fillBulk(engine::Database &db, std::int64_t clients) {
    // Room for the whole load in memory: a small page cache spills to the journal and reads pages back
    // from it again and again, which takes minutes instead of seconds.
    if (!db.isServer())
        engine::execute(db.handle(), "PRAGMA cache_size = -1048576", db.path());
    engine::Transaction transaction(db);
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
    for (std::int64_t i = 1; i <= clients; ++i) {
        const bool vendedor = i % 2 == 0;
        const std::int64_t dni = (i * 7919) % 100000000;
        const std::string telefono = "6" + digits(i * 37, 8);
        const std::string codigoPostal = digits(1000 + i % 51000, 5);
        const char *localidad = pick(kLocalidades, i);
        client.bind(1, std::string(vendedor ? "vendedor" : "comprador"));
        client.bind(2, std::string(pick(kNombres, i)));
        client.bind(3, std::string(pick(kApellidos, i)));
        client.bind(4, std::string(pick(kApellidos, i / 7)));
        client.bind(5, digits(dni, 8) + kLetrasNif[dni % 23]);
        client.bind(6, std::int64_t{18 + i % 70});
        client.bind(7, telefono);
        client.bind(8, codigoPostal);
        client.bind(9, "Calle " + std::string(pick(kApellidos, i / 3)));
        client.bind(10, std::to_string(1 + i % 200));
        client.bind(11, std::string(localidad));
        client.step();
        const std::int64_t numeroCliente = client.columnKey(0, 0);
        client.reset();

        property.bind(1, numeroCliente);
        property.bind(2, std::string(pick(kTiposPropiedad, i)));
        property.bind(3,
                      i % 4 == 0 ? engine::Value() : engine::Value(std::int64_t{60000 + (i % 400) * 1000}));
        property.bind(4, i % 3 == 0 ? engine::Value(std::string("Visita con el cliente")) : engine::Value());
        property.bind(5, telefono);
        property.bind(6, codigoPostal);
        property.bind(7, "Avenida " + std::string(pick(kApellidos, i / 5)));
        property.bind(8, std::to_string(1 + i % 90));
        property.bind(9, std::string(localidad));
        property.step();
        property.reset();

        if (i % 2 == 0) {
            contract.bind(1, numeroCliente);
            contract.bind(2, std::string(vendedor ? "vendedor" : "comprador"));
            contract.bind(3, engine::isoText(2024, int(1 + i % 12), int(1 + i % 28)));
            contract.bind(4, std::int64_t{i % 4 == 0 ? 1 : 0});
            contract.step();
            contract.reset();
        }
    }
    transaction.commit();
    if (!db.isServer())
        engine::execute(db.handle(), "PRAGMA cache_size = -2000", db.path());
}

} // namespace data
