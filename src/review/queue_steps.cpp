#include "review/queue_steps.h"

#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/records/recordset.h"

namespace review::steps {

namespace {

// Sets one column of one row by its key; the row must still be there.
void setColumn(engine::Database &db, const std::string &table, const std::string &keyColumn, std::int64_t key,
               const std::string &column, const engine::Value &value) {
    engine::Transaction transaction(db);
    const std::int64_t changed =
        db.run("UPDATE \"" + table + "\" SET \"" + column + "\" = ?1 WHERE \"" + keyColumn + "\" = ?2",
               {value, engine::Value(key)});
    if (changed == 0)
        throw engine::rowDeletedElsewhere(table);
    transaction.commit();
}

// Whether the row is still there, held against other desks' writes until the transaction ends. On a
// server two desks would otherwise both pass a check made under READ COMMITTED; the row lock makes the
// second wait for the first to commit, and its next statement sees what the first stored. A file's write
// transaction (BEGIN IMMEDIATE) already holds every other writer off.
bool lockRow(engine::Database &db, const std::string &table, const std::string &keyColumn, std::int64_t key) {
    const std::string sql = "SELECT 1 FROM \"" + table + "\" WHERE \"" + keyColumn + "\" = ?1";
    const bool postgres = db.backend() == engine::Backend::postgresServer;
    return db.queryValue(postgres ? sql + " FOR NO KEY UPDATE" : sql, {engine::Value(key)}).has_value();
}

} // namespace

void acceptClient(engine::Database &db, std::int64_t client) {
    setColumn(db, "clientes", "NumeroCliente", client, "ClienteAceptado", engine::Value(std::int64_t{1}));
}

void acceptService(engine::Database &db, std::int64_t property) {
    setColumn(db, "propiedades", "NumeroPropiedad", property, "Servicio", engine::Value{});
}

void markContractReviewed(engine::Database &db, std::int64_t contract) {
    setColumn(db, "contratos", "NumeroContrato", contract, "ContratoModificado",
              engine::Value(std::int64_t{0}));
}

void confirmContract(engine::Database &db, const NewContract &contract) {
    engine::Transaction transaction(db);
    if (!lockRow(db, "clientes", "NumeroCliente", contract.client))
        throw engine::rowDeletedElsewhere("clientes");
    // A statement of its own after the lock: on the server it reads what was committed meanwhile.
    const std::optional<engine::Value> hasContract =
        db.queryValue("SELECT EXISTS (SELECT 1 FROM \"contratos\" WHERE \"NumeroCliente\" = ?1)",
                      {engine::Value(contract.client)});
    // Another desk, or this one a moment ago: the refusal blames no one.
    if (hasContract && *hasContract != engine::Value(std::int64_t{0}))
        throw engine::EngineError(engine::err::kCannotUpdate, "Este cliente ya tiene un contrato.");
    // Through the table's record set: the type is converted and checked as a typed value is.
    std::unique_ptr<engine::Recordset> contracts = db.openRecordset("contratos");
    contracts->addNew();
    contracts->setField("NumeroCliente", contract.client);
    contracts->setField("TipoContrato", contract.type);
    contracts->setField("ContratoActivo", std::int64_t{1});
    contracts->setFieldDate("FechaAlta", static_cast<int>(contract.signedOn.year()),
                            static_cast<int>(static_cast<unsigned>(contract.signedOn.month())),
                            static_cast<int>(static_cast<unsigned>(contract.signedOn.day())));
    contracts->setField("ContratoModificado", std::int64_t{1});
    contracts->update();
    contracts->close();
    transaction.commit();
}

} // namespace review::steps
