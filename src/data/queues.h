#pragma once
#include <array>
#include <string_view>
#include <vector>

#include "engine/records/record_source.h"

namespace data {

// What accepting a queue's entry does; the review screens map each to their action.
enum class AcceptStep { AcceptClient, ConfirmContract, AcceptService, StoreAppraisal, MarkContractReviewed };

// The agency's queues: each a view of the schema (src/data/upgrades), listed by one review
// screen. A queue is listed by `sortBy`, if any, then by its key; `kept`: recuentos keeps its length
// under the view's name (the schema's counting triggers). A new queue is a row here, its view and
// triggers in both schema files, and its screen's rows in src/review/screens.cpp.
struct Queue {
    const char *view;
    const char *sortBy; // a column sorted by before the key, or nullptr
    const char *key;    // a column of the view that tells its rows apart and is never empty
    bool kept;
    const char *screen;  // the review screen's window (its objectName)
    const char *caption; // the screen's title
    AcceptStep accept;
    const char *designSql; // the screen's query as its design writes it (the test sourceIsTheDesignText)
};

// clang-format off
inline constexpr std::array<Queue, 5> kQueues = {{
    {.view = "ClientesPendientes", .sortBy = nullptr, .key = "NumeroCliente", .kept = true,
     .screen = "frmClientesPendientes", .caption = "Clientes pendientes de aceptación",
     .accept = AcceptStep::AcceptClient,
     .designSql = "select * from [ClientesPendientes] Order by [NumeroCliente]"},
    {.view = "ContratosPendientes", .sortBy = nullptr, .key = "NumeroCliente", .kept = true,
     .screen = "frmContratosPendientes", .caption = "Contratos pendientes de confirmación",
     .accept = AcceptStep::ConfirmContract,
     .designSql = "select * from [ContratosPendientes] Order by [NumeroCliente]"},
    {.view = "PropiedadesPendientesServicio", .sortBy = nullptr, .key = "NumeroPropiedad", .kept = true,
     .screen = "frmPropiedadesPendientesServicio", .caption = "Propiedades pendientes de servicio",
     .accept = AcceptStep::AcceptService,
     .designSql = "select * from [PropiedadesPendientesServicio] Order by [NumeroPropiedad]"},
    {.view = "PropiedadesPendientesTasacion", .sortBy = nullptr, .key = "NumeroPropiedad", .kept = true,
     .screen = "frmPropiedadesPendientesTasacion", .caption = "Propiedades pendientes de tasacion",
     .accept = AcceptStep::StoreAppraisal,
     .designSql = "select * from [PropiedadesPendientesTasacion] Order by [NumeroPropiedad]"},
    // A client's contracts follow one another in the order they were made.
    {.view = "ConsultaContratosModificados", .sortBy = "Clientes.NumeroCliente", .key = "NumeroContrato",
     .kept = true, .screen = "frmConsultaContratosModificados", .caption = "Contratos modificados",
     .accept = AcceptStep::MarkContractReviewed,
     .designSql = "select * from ConsultaContratosModificados Order by Clientes.NumeroCliente"},
}};
// clang-format on

// What a queue's screen lists: its view in its order, its length read from recuentos when kept.
inline engine::RecordSource recordSource(const Queue &queue) {
    std::vector<engine::OrderColumn> order;
    if (queue.sortBy)
        order.emplace_back(queue.sortBy);
    order.emplace_back(queue.key);
    return engine::RecordSource(queue.view, std::move(order), {queue.key}, queue.kept ? queue.view : "");
}

// The queue of that view; nullptr if none.
inline const Queue *findQueue(const char *view) {
    for (const Queue &queue : kQueues)
        if (std::string_view(queue.view) == view)
            return &queue;
    return nullptr;
}

} // namespace data
