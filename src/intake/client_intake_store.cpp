#include "intake/client_intake_store.h"

#include <memory>
#include <utility>

#include "engine/database.h"
#include "engine/recordset.h"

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
constexpr std::pair<const char *, std::string NewProperty::*> kPropertyColumns[] = {
    {"TipoPropiedad", &NewProperty::type},      {"Telefono", &NewProperty::phone},
    {"CodigoPostal", &NewProperty::postalCode}, {"Calle", &NewProperty::street},
    {"Numero", &NewProperty::number},           {"Localidad", &NewProperty::city},
    {"Provincia", &NewProperty::province},      {"Tasacion", &NewProperty::appraisal},
};

} // namespace

std::int64_t storeClientWithProperty(engine::DBEngine &dbEngine, const NewClient &client,
                                     const NewProperty &property) {
    std::shared_ptr<engine::Database> db = dbEngine.openDatabase("bd1");
    // Declared before the record sets so that, on a failure, they are gone before the rollback.
    engine::Transaction transaction(*db);
    std::unique_ptr<engine::Recordset> clientes = db->openRecordset("clientes");
    std::unique_ptr<engine::Recordset> propiedades = db->openRecordset("propiedades");

    clientes->addNew();
    for (const auto &[column, field] : kClientColumns)
        clientes->setField(column, client.*field);
    // The counter given to this row, not the table's last one: another writer may have added a row.
    const std::int64_t numeroCliente = clientes->update();

    propiedades->addNew();
    propiedades->setField("NumeroCliente", numeroCliente);
    for (const auto &[column, field] : kPropertyColumns)
        propiedades->setField(column, property.*field);
    propiedades->update();

    propiedades->close();
    clientes->close();
    transaction.commit();
    return numeroCliente;
}

} // namespace intake
