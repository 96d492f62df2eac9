#include "review/accept_actions.h"

#include <QDate>
#include <optional>

#include "engine/dynaset.h"
#include "engine/engine_error.h"
#include "review/print_documents.h"
#include "review/queue_steps.h"
#include "review/review_screen.h"
#include "toolkit/bound_controls.h"
#include "toolkit/record_model.h"

namespace review {

namespace {

// The key of the base row that the current entry's `column` comes from, as the queue listed it.
std::int64_t entryKey(ReviewScreen &screen, const char *column) {
    engine::Dynaset *queue = screen.records().dynaset();
    const std::optional<std::int64_t> key =
        queue ? queue->currentKey(queue->columnIndex(column)) : std::nullopt;
    if (!key)
        throw engine::EngineError(engine::err::kNoCurrentRecord, "No hay registro actual.");
    return *key;
}

// Before a step on the current entry: an entry another desk deleted is refused (said, not reported as
// done), and the user's pending edits are written first, as a move writes them.
void writeEntry(ReviewScreen &screen) {
    if (engine::Dynaset *queue = screen.records().dynaset())
        queue->requireCurrentRow();
    screen.records().writeEdits();
}

void inform(ReviewScreen &screen, const char *message) {
    screen.showMessage(QString::fromUtf8(message), toolkit::Icon::Information);
}

std::chrono::year_month_day today() {
    const QDate date = QDate::currentDate();
    return std::chrono::year_month_day{std::chrono::year(date.year()),
                                       std::chrono::month(unsigned(date.month())),
                                       std::chrono::day(unsigned(date.day()))};
}

// With its print box ticked, an action prints its entry as it stood before the step, once its
// message is answered.
std::optional<PrintedDocument> toPrint(ReviewScreen &screen, PrintedDocument (*read)(ReviewScreen &)) {
    return printRequested(screen) ? std::optional(read(screen)) : std::nullopt;
}

void print(ReviewScreen &screen, const std::optional<PrintedDocument> &document) {
    if (document)
        printDocument(screen.window(), *document);
}

} // namespace

void acceptClient(ReviewScreen &screen) {
    writeEntry(screen);
    steps::acceptClient(*screen.records().database(), entryKey(screen, "ClienteAceptado"));
    screen.records().refresh();
    inform(screen, "Cliente aceptado");
}

void confirmContract(ReviewScreen &screen) {
    // The contract is of the client's type, as the screen shows it.
    const std::string type = screen.ui().textFor(QStringLiteral("TipoCliente"))->text().toStdString();
    steps::confirmContract(*screen.records().database(), {entryKey(screen, "NumeroCliente"), type, today()});
    inform(screen, "Contrato confirmado");
    screen.records().refresh();
}

void acceptService(ReviewScreen &screen) {
    writeEntry(screen);
    const std::int64_t property = entryKey(screen, "Servicio");
    const std::optional<PrintedDocument> request = toPrint(screen, serviceRequest);
    steps::acceptService(*screen.records().database(), property);
    screen.records().refresh();
    inform(screen, "Servicio aceptado");
    print(screen, request);
}

void storeAppraisal(ReviewScreen &screen) {
    // With no entry there is nothing to store: said as the other actions say it, not "updated".
    if (screen.records().absolutePosition() < 0 && !screen.records().isNewRow())
        throw engine::EngineError(engine::err::kNoCurrentRecord, "No hay registro actual.");
    writeEntry(screen);
    screen.records().refresh();
    inform(screen, "Propiedad actualizada");
}

void markContractReviewed(ReviewScreen &screen) {
    writeEntry(screen);
    const std::int64_t contract = entryKey(screen, "ContratoModificado");
    const std::optional<PrintedDocument> report = toPrint(screen, contractReport);
    steps::markContractReviewed(*screen.records().database(), contract);
    screen.records().refresh();
    inform(screen, "Contrato revisado");
    print(screen, report);
}

} // namespace review
