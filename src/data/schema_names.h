#pragma once
#include <array>

namespace data {

// The agency's data tables with the counter that keys their rows, each after the tables it links to.
struct DataTable {
    const char *name;
    const char *counter;
};
inline constexpr std::array<DataTable, 3> kDataTables = {
    {{"clientes", "NumeroCliente"}, {"propiedades", "NumeroPropiedad"}, {"contratos", "NumeroContrato"}}};

// The queues, views whose lengths recuentos keeps.
inline constexpr std::array<const char *, 5> kQueueViews = {
    "ClientesPendientes", "ContratosPendientes", "PropiedadesPendientesServicio",
    "PropiedadesPendientesTasacion", "ConsultaContratosModificados"};

} // namespace data
