/*
 * Maps the typed client and property texts to the columns of the clientes and propiedades tables,
 * and stores one row of each in a single transaction. The same column tables drive the store,
 * which assigns values in their order, and the two lookups, which tell other code which column a
 * member fills. The property row is linked to its client through the NumeroCliente counter that
 * the client row's update returns.
 */
#include "intake/client_intake_store.h"

#include <memory>
#include <utility>

#include "engine/database.h"
#include "engine/records/recordset.h"

namespace intake {

namespace {

// Each table's columns and the fields that fill them, in the order the values are assigned.
constexpr std::pair<const char *, std::string NewClient::*> kClientColumns[] = {
    {"TipoCliente", &NewClient::type},
    {"Nombre", &NewClient::name},
    {"PrimerApellido", &NewClient::firstSurname},
    {"SegundoApellido", &NewClient::secondSurname},
    {"NIF", &NewClient::nif},
    {"Edad", &NewClient::age},
    {"Telefono", &NewClient::phone},
    {"CodigoPostal", &NewClient::postalCode},
    {"Calle", &NewClient::street},
    {"Numero", &NewClient::number},
    {"Localidad", &NewClient::city},
};
// NumeroCliente is missing here because its value is not typed but comes from the client row saved
// first.
constexpr std::pair<const char *, std::string NewProperty::*> kPropertyColumns[] = {
    {"TipoPropiedad", &NewProperty::type},      {"Telefono", &NewProperty::phone},
    {"CodigoPostal", &NewProperty::postalCode}, {"Calle", &NewProperty::street},
    {"Numero", &NewProperty::number},           {"Localidad", &NewProperty::city},
    {"Provincia", &NewProperty::province},      {"Tasacion", &NewProperty::appraisal},
};

} // namespace

const char *const kClientTable = "clientes";
const char *const kPropertyTable = "propiedades";

// Linear search over the eleven pairs. A member that is not listed, or a null member pointer,
// gives nullptr.
const char *clientColumnOf(std::string NewClient::*field) {
    for (const auto &[column, member] : kClientColumns)
        if (member == field)
            return column;
    return nullptr;
}

// The same over the eight property pairs.
const char *propertyColumnOf(std::string NewProperty::*field) {
    for (const auto &[column, member] : kPropertyColumns)
        if (member == field)
            return column;
    return nullptr;
}

std::int64_t storeClientWithProperty(engine::DBEngine &dbEngine, const NewClient &client,
                                     const NewProperty &property) {
    // Opens the database named "bd1" on each call and passes it to the overload below.
    return storeClientWithProperty(*dbEngine.openDatabase("bd1"), client, property);
}

std::int64_t storeClientWithProperty(engine::Database &db, const NewClient &client,
                                     const NewProperty &property) {
    // Declared before the record sets so that, on a failure, they are gone before the rollback.
    engine::Transaction transaction(db);
    // Both record sets are opened before any row is added, so a failure to open either one comes
    // before anything is written.
    std::unique_ptr<engine::Recordset> clientes = db.openRecordset(kClientTable);
    std::unique_ptr<engine::Recordset> propiedades = db.openRecordset(kPropertyTable);

    clientes->addNew();
    for (const auto &[column, field] : kClientColumns)
        clientes->setField(column, client.*field);
    // The counter given to this row, not the table's last one: another writer may have added a row.
    const std::int64_t numeroCliente = clientes->update();

    propiedades->addNew();
    // Set apart from the column table because it is the only value not taken from the typed
    // property.
    propiedades->setField("NumeroCliente", numeroCliente);
    for (const auto &[column, field] : kPropertyColumns)
        propiedades->setField(column, property.*field);
    propiedades->update();

    // Commit is the last step. A throw anywhere above it leaves nothing committed.
    propiedades->close();
    clientes->close();
    transaction.commit();
    return numeroCliente;
}

} // namespace intake
