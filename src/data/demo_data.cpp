/*
 * Fills a database with a fixed demonstration set. Three constexpr tables describe clients,
 * properties and contracts, and fillDemo inserts them in that order through record sets inside one
 * transaction. Properties and contracts refer to a client by its index in kClients. Each key that
 * update() returns for a client is kept in `numbers` and stored in place of that index. Clients
 * must therefore be inserted before the rows that point at them. The commit runs only after all
 * three tables are written.
 */
#include "data/demo_data.h"

#include <cstdint>
#include <memory>

#include "engine/database.h"
#include "engine/records/recordset.h"

namespace data {

namespace {

// Every field is text as written, even the age and phone number. An empty string is still set, as
// empty. aceptado is 0 or 1 and goes to ClienteAceptado.
struct DemoClient {
    const char *tipo, *nombre, *primerApellido, *segundoApellido, *nif, *edad, *telefono, *codigoPostal,
        *calle, *numero, *localidad, *provincia;
    int aceptado;
};

// tasacion is text and may use a comma for decimals ("210000,50"). An empty servicio leaves the
// Servicio field unset instead of empty.
struct DemoProperty {
    int client; // index into kClients
    const char *tipo, *tasacion, *servicio, *telefono, *codigoPostal, *calle, *numero, *localidad, *provincia;
};

// A null fechaCumplimiento leaves FechaCumplimiento unset. activo, cumplido and modificado are 0
// or 1.
struct DemoContract {
    int client;
    const char *tipo, *fechaAlta, *fechaCumplimiento;
    int activo, cumplido, modificado;
};

// Grouped by state. Indexes 0–3 are not accepted (aceptado 0), 4–6 are accepted with no contract
// in kContracts, and 7–11 are the clients that kContracts points to.
constexpr DemoClient kClients[] = {
    // Waiting for acceptance.
    {"comprador", "María", "García", "López", "12345678Z", "34", "912345678", "28013", "Calle Mayor", "12",
     "Madrid", "Madrid", 0},
    {"vendedor", "José", "Martínez", "Ruiz", "23456789D", "58", "934567812", "08001", "Rambla de Catalunya",
     "45", "Barcelona", "Barcelona", 0},
    {"comprador", "Lucía", "Fernández", "Gómez", "34567890V", "27", "954112233", "41001", "Calle Sierpes",
     "7", "Sevilla", "Sevilla", 0},
    {"vendedor", "Antonio", "Sánchez", "Díaz", "45678901G", "", "963445566", "46002", "Avenida del Puerto",
     "110", "Valencia", "Valencia", 0},
    // Accepted, waiting for a contract.
    {"comprador", "Carmen", "López", "Navarro", "56789012B", "41", "976223344", "50001",
     "Paseo Independencia", "3", "Zaragoza", "Zaragoza", 1},
    {"vendedor", "Francisco", "Romero", "Torres", "67890123B", "49", "952778899", "29001", "Calle Larios",
     "20", "Málaga", "Málaga", 1},
    {"comprador", "Isabel", "Moreno", "Vega", "78901234X", "36", "985334455", "33003", "Calle Uría", "15",
     "Oviedo", "Asturias", 1},
    // Accepted, with a contract (modified or already reviewed).
    {"vendedor", "Manuel", "Jiménez", "Castro", "89012345E", "55", "944556677", "48001", "Gran Vía", "30",
     "Bilbao", "Vizcaya", 1},
    {"comprador", "Ana", "Ruiz", "Ortega", "90123456A", "29", "981667788", "15001", "Rúa do Orzán", "8",
     "A Coruña", "A Coruña", 1},
    {"vendedor", "Javier", "Díaz", "Molina", "11223344B", "62", "968112244", "30001", "Calle Trapería", "2",
     "Murcia", "Murcia", 1},
    {"comprador", "Elena", "Navarro", "Prieto", "22334455Y", "44", "971889900", "07001", "Calle Sant Miquel",
     "19", "Palma", "Baleares", 1},
    {"vendedor", "Pablo", "Torres", "Herrera", "33445566R", "38", "928445566", "35001", "Calle Triana", "54",
     "Las Palmas", "Las Palmas", 1},
};

// Every client index from 0 to 11 appears at least once, and client 1 has two properties.
constexpr DemoProperty kProperties[] = {
    {0, "Piso de tres dormitorios", "", "Visita con la compradora", "", "", "", "", "Madrid", "Madrid"},
    {1, "Ático con terraza", "", "Reportaje fotográfico", "934567812", "08008", "Calle Aragó", "210",
     "Barcelona", "Barcelona"},
    {1, "Plaza de garaje", "18000", "", "934567812", "08008", "Calle Aragó", "210", "Barcelona", "Barcelona"},
    {2, "Estudio", "", "", "", "", "", "", "Sevilla", "Sevilla"},
    {3, "Chalet adosado", "", "Certificado energético", "963445566", "46183", "Calle del Sol", "4",
     "L'Eliana", "Valencia"},
    {4, "Piso reformado", "145000", "", "", "", "", "", "Zaragoza", "Zaragoza"},
    {5, "Local comercial", "210000,50", "Cambio de cerradura", "952778899", "29005", "Calle Granada", "61",
     "Málaga", "Málaga"},
    {6, "Casa de pueblo", "", "", "", "", "", "", "Cangas de Onís", "Asturias"},
    {7, "Piso con vistas al río", "265000", "", "944556677", "48009", "Alameda Mazarredo", "17", "Bilbao",
     "Vizcaya"},
    {8, "Dúplex", "198000", "Limpieza final de obra", "", "", "", "", "A Coruña", "A Coruña"},
    {9, "Casa de campo", "", "", "968112244", "30820", "Camino del Molino", "s/n", "Alcantarilla", "Murcia"},
    {10, "Apartamento", "175000", "", "", "", "", "", "Palma", "Baleares"},
    {11, "Bajo con patio", "132000", "", "928445566", "35004", "Calle Perdomo", "9", "Las Palmas",
     "Las Palmas"},
};

// Client 8 has two contracts. The one for client 10 is fulfilled, inactive and unmodified, and
// carries a completion date. The one for client 11 is active and unmodified.
constexpr DemoContract kContracts[] = {
    {7, "vendedor", "2024-03-04", nullptr, 1, 0, 1},        {8, "comprador", "2024-03-11", nullptr, 1, 0, 1},
    {8, "comprador", "2024-04-02", nullptr, 1, 0, 1},       {9, "vendedor", "2024-04-15", nullptr, 1, 0, 1},
    {10, "comprador", "2023-11-20", "2024-02-28", 0, 1, 0}, {11, "vendedor", "2024-01-09", nullptr, 1, 0, 0},
};

} // namespace

void fillDemo(engine::Database &db) {
    engine::Transaction transaction(db);
    // Indexed like kClients. Each slot holds the value update() returned for that client, which
    // later rows store as NumeroCliente.
    std::int64_t numbers[std::size(kClients)] = {};
    {
        auto clientes = db.openRecordset("clientes");
        for (size_t i = 0; i < std::size(kClients); ++i) {
            const DemoClient &c = kClients[i];
            clientes->addNew();
            clientes->setField("TipoCliente", c.tipo);
            clientes->setField("ClienteAceptado", c.aceptado);
            clientes->setField("Nombre", c.nombre);
            clientes->setField("PrimerApellido", c.primerApellido);
            clientes->setField("SegundoApellido", c.segundoApellido);
            clientes->setField("NIF", c.nif);
            clientes->setField("Edad", c.edad);
            clientes->setField("Telefono", c.telefono);
            clientes->setField("CodigoPostal", c.codigoPostal);
            clientes->setField("Calle", c.calle);
            clientes->setField("Numero", c.numero);
            clientes->setField("Localidad", c.localidad);
            clientes->setField("Provincia", c.provincia);
            // Every demonstration client gets the same country.
            clientes->setField("Pais", "España");
            numbers[i] = clientes->update();
        }
        // Each record set is closed in its own block before the next table's set is opened.
        clientes->close();
    }
    {
        auto propiedades = db.openRecordset("propiedades");
        for (const DemoProperty &p : kProperties) {
            propiedades->addNew();
            // p.client must be below std::size(kClients). The clients block has already filled
            // that slot.
            propiedades->setField("NumeroCliente", numbers[p.client]);
            propiedades->setField("TipoPropiedad", p.tipo);
            propiedades->setField("Tasacion", p.tasacion);
            // The first character tells whether servicio is empty; an empty one sets nothing.
            if (*p.servicio)
                propiedades->setField("Servicio", p.servicio);
            propiedades->setField("Telefono", p.telefono);
            propiedades->setField("CodigoPostal", p.codigoPostal);
            propiedades->setField("Calle", p.calle);
            propiedades->setField("Numero", p.numero);
            propiedades->setField("Localidad", p.localidad);
            propiedades->setField("Provincia", p.provincia);
            propiedades->update();
        }
        propiedades->close();
    }
    {
        auto contratos = db.openRecordset("contratos");
        for (const DemoContract &k : kContracts) {
            contratos->addNew();
            contratos->setField("NumeroCliente", numbers[k.client]);
            contratos->setField("TipoContrato", k.tipo);
            contratos->setField("ContratoActivo", k.activo);
            contratos->setField("ContratoCumplido", k.cumplido);
            contratos->setField("FechaAlta", k.fechaAlta);
            // Only contracts with a completion date set the field.
            if (k.fechaCumplimiento)
                contratos->setField("FechaCumplimiento", k.fechaCumplimiento);
            contratos->setField("ContratoModificado", k.modificado);
            contratos->update();
        }
        contratos->close();
    }
    transaction.commit();
}

} // namespace data
