#include "intake/client_intake_store.h"

#include <memory>
#include <utility>
#include <variant>

#include "engine/database.h"
#include "engine/recordset.h"

namespace intake {

namespace {

// Column of each table and the box (1-based, as the window numbers them) that fills it, in the order
// the values are assigned.
constexpr std::pair<const char *, int> kClientColumns[] = {
    {"TipoCliente", 1}, {"Nombre", 2},    {"PrimerApellido", 3}, {"SegundoApellido", 4},
    {"NIF", 5},         {"Edad", 6},      {"Telefono", 7},       {"CodigoPostal", 8},
    {"Calle", 9},       {"Numero", 15},   {"Localidad", 10},
};
constexpr std::pair<const char *, int> kPropertyColumns[] = {
    {"TipoPropiedad", 11}, {"Telefono", 12},  {"CodigoPostal", 13}, {"Calle", 14},
    {"Numero", 16},        {"Localidad", 17}, {"Provincia", 18},    {"Tasacion", 19},
};

}  // namespace

std::int64_t storeClientWithProperty(engine::DBEngine &dbEngine, const IntakeTexts &texts) {
    const auto text = [&texts](int box) -> const std::string & { return texts[static_cast<size_t>(box - 1)]; };

    std::shared_ptr<engine::Database> db = dbEngine.openDatabase("bd1");
    // Declared before the record sets so that, on a failure, they are gone before the rollback.
    engine::Transaction transaction(*db);
    std::unique_ptr<engine::Recordset> clientes = db->openRecordset("clientes");
    std::unique_ptr<engine::Recordset> propiedades = db->openRecordset("propiedades");

    clientes->addNew();
    for (const auto &[column, box] : kClientColumns)
        clientes->setField(column, text(box));
    clientes->update();
    // The row this record set just saved, not the table's last row: another writer may have added one.
    clientes->moveToLastModified();
    const std::int64_t numeroCliente = std::get<std::int64_t>(clientes->field("NumeroCliente"));

    propiedades->addNew();
    propiedades->setField("NumeroCliente", numeroCliente);
    for (const auto &[column, box] : kPropertyColumns)
        propiedades->setField(column, text(box));
    propiedades->update();

    propiedades->close();
    clientes->close();
    transaction.commit();
    return numeroCliente;
}

}  // namespace intake
