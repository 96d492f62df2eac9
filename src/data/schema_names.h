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

} // namespace data
