#pragma once

namespace review {

class ReviewScreen;

// The accept action of each queue, fired by its screen's accept button.
void acceptClient(ReviewScreen &screen);         // frmClientesPendientes, cmdAgregar_Click
void confirmContract(ReviewScreen &screen);      // frmContratosPendientes, cmdAgregar_Click
void acceptService(ReviewScreen &screen);        // frmPropiedadesPendientesServicio, cmdAgregar_Click
void storeAppraisal(ReviewScreen &screen);       // frmPropiedadesPendientesTasacion, cmdAgregar_Click
void markContractReviewed(ReviewScreen &screen); // frmConsultaContratosModificados, Command2_Click

} // namespace review
