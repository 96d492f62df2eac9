#include "review/accept_actions.h"

#include <QDate>
#include <optional>

#include "engine/engine_error.h"
#include "review/print_documents.h"
#include "review/queue_steps.h"
#include "review/review_screen.h"
#include "toolkit/record_model.h"

namespace review {

namespace {

// The key of the base row that the current entry's `column` comes from, as the queue listed it.
std::int64_t entryKey(const toolkit::RecordModel &queue, const char *column) {
    const std::optional<std::int64_t> key = queue.currentKey(QString::fromUtf8(column));
    if (!key)
        throw engine::EngineError(engine::err::kNoCurrentRecord, "No hay registro actual.");
    return *key;
}

// Before a step on the current entry: an entry another desk deleted is refused (said, not reported as
// done), and the user's pending edits are written first, as a move writes them.
void writeEntry(toolkit::RecordModel &queue) {
    queue.requireCurrentRow();
    queue.writeEdits();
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

using DocumentReader = PrintedDocument (*)(const toolkit::RecordModel &, const ScreenDesign &);
using EntryStep = void (*)(engine::Database &, std::int64_t);

// An action's step on the current entry, by the key its `keyColumn` comes from, then the message. One
// that prints (`read`), with the print box ticked (read before it starts), prints the entry as it stood
// before the step, once the message is answered.
void stepOnEntry(ReviewScreen &screen, const char *keyColumn, EntryStep step, const char *message,
                 DocumentReader read = nullptr) {
    toolkit::RecordModel &queue = screen.records();
    const bool printing = read && printRequested(screen);
    writeEntry(queue);
    const std::int64_t key = entryKey(queue, keyColumn);
    const std::optional<PrintedDocument> document =
        printing ? std::optional(read(queue, screen.design())) : std::nullopt;
    step(*queue.database(), key);
    queue.refresh();
    inform(screen, message);
    if (document)
        printDocument(screen.window(), *document);
}

} // namespace

// Each action reads what it needs from the screen's record model, does its step on the entry's key
// (queue_steps: one transaction, no widgets), and has the model refresh; the screen only says so.

void acceptShownClient(ReviewScreen &screen) {
    stepOnEntry(screen, "ClienteAceptado", steps::acceptClient, "Cliente aceptado");
}

void confirmShownContract(ReviewScreen &screen) {
    toolkit::RecordModel &queue = screen.records();
    // The contract is of the client's type, as the screen shows it.
    const std::string type = queue.currentText(QStringLiteral("TipoCliente")).toStdString();
    steps::confirmContract(*queue.database(), {entryKey(queue, "NumeroCliente"), type, today()});
    inform(screen, "Contrato confirmado");
    queue.refresh();
}

void acceptShownService(ReviewScreen &screen) {
    stepOnEntry(screen, "Servicio", steps::acceptService, "Servicio aceptado", serviceRequest);
}

void storeShownAppraisal(ReviewScreen &screen) {
    toolkit::RecordModel &queue = screen.records();
    // With no entry there is nothing to store: said as the other actions say it, not "updated".
    if (queue.absolutePosition() < 0 && !queue.isNewRow())
        throw engine::EngineError(engine::err::kNoCurrentRecord, "No hay registro actual.");
    writeEntry(queue);
    queue.refresh();
    inform(screen, "Propiedad actualizada");
}

void markShownContractReviewed(ReviewScreen &screen) {
    stepOnEntry(screen, "ContratoModificado", steps::markContractReviewed, "Contrato revisado",
                contractReport);
}

} // namespace review
