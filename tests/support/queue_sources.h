#pragma once
#include <QMetaType>

#include "engine/record_source.h"

Q_DECLARE_METATYPE(engine::RecordSource)

// The five queues as the review screens list them: each view in its key's order, its length kept in
// recuentos; a client's modified contracts in the order they were made.
namespace testsupport::sources {

inline const engine::RecordSource kClientesPendientes =
    engine::RecordSource::queue("ClientesPendientes", {"NumeroCliente"});
inline const engine::RecordSource kContratosPendientes =
    engine::RecordSource::queue("ContratosPendientes", {"NumeroCliente"});
inline const engine::RecordSource kServicio =
    engine::RecordSource::queue("PropiedadesPendientesServicio", {"NumeroPropiedad"});
inline const engine::RecordSource kTasacion =
    engine::RecordSource::queue("PropiedadesPendientesTasacion", {"NumeroPropiedad"});
inline const engine::RecordSource kModificados =
    engine::RecordSource::queue("ConsultaContratosModificados", {"Clientes.NumeroCliente", "NumeroContrato"});

} // namespace testsupport::sources
