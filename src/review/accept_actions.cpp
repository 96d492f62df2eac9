#include "review/accept_actions.h"

#include <QDate>

#include "engine/database.h"
#include "engine/dynaset.h"
#include "engine/engine_error.h"
#include "engine/sqlite_util.h"
#include "engine/recordset.h"
#include "review/review_screen.h"
#include "toolkit/bound_controls.h"
#include "toolkit/data_bar.h"
#include "toolkit/runtime.h"

namespace review {

namespace {

// A bound field as it stood before an action changed it. If the action fails before the data bar
// wrote the change, the field goes back to it: the entry was not handled, and the user's own pending
// edits stay as they were.
class FieldBefore {
public:
    explicit FieldBefore(toolkit::BoundTextBox *box) : text_(box), before_(box->text()), changed_(box->dataChanged()) {}
    explicit FieldBefore(toolkit::BoundCheckBox *box)
        : check_(box), before_(QString::number(box->Value())), changed_(box->dataChanged())
    {
    }
    void restoreIfUnwritten(toolkit::DataBar &bar) const
    {
        toolkit::BoundControl *control = text_ ? static_cast<toolkit::BoundControl *>(text_) : check_;
        if (!control->dataChanged())
            return;  // written: the action's change is in the database
        if (text_)
            text_->setText(before_);
        else
            check_->setValue(before_.toInt());
        control->setDataChanged(changed_);
        // The record set holds the change as a pending edit too: the next move would write it.
        try {
            bar.restage(control);
        } catch (const engine::EngineError &) {
            // the box's own text does not convert: it stays pending, as the user typed it
        }
    }

private:
    toolkit::BoundTextBox *text_ = nullptr;
    toolkit::BoundCheckBox *check_ = nullptr;
    QString before_;
    bool changed_;
};

// An entry that another desk deleted is not handled: said, not reported as done.
void requireEntry(ReviewScreen &screen)
{
    if (engine::Dynaset *queue = screen.datPrimaryRS()->dynaset())
        queue->requireCurrentRow();
}

// Runs the data-bar steps of an action; on failure puts the field back, lets the pointer go back to
// the arrow (no reposition will), and lets the error reach the runtime's boundary.
template <typename Steps>
void guarded(ReviewScreen &screen, const FieldBefore &field, Steps steps)
{
    requireEntry(screen);
    try {
        steps();
    } catch (...) {
        field.restoreIfUnwritten(*screen.datPrimaryRS());
        screen.runtime().setBusy(false);
        throw;
    }
}

void inform(ReviewScreen &screen, const char *message)
{
    screen.showMessage(QString::fromUtf8(message), toolkit::Icon::Information);
}

}  // namespace

void acceptClient(ReviewScreen &screen)
{
    toolkit::BoundCheckBox *accepted = screen.chkFields(3);
    const FieldBefore before(accepted);
    guarded(screen, before, [&] {
        accepted->setValue(1);
        screen.datPrimaryRS()->refresh();
    });
    inform(screen, "Cliente aceptado");
}

namespace {

// The client of the current entry by its key, still waiting for its contract: another desk may have
// deleted it, or confirmed its contract, since the queue was read.
std::int64_t clientAwaitingContract(ReviewScreen &screen, engine::Database &db)
{
    engine::Dynaset *queue = screen.datPrimaryRS()->dynaset();
    const std::optional<std::int64_t> client =
        queue ? queue->currentKey(queue->columnIndex("NumeroCliente")) : std::nullopt;
    if (!client)
        throw engine::EngineError(engine::err::kNoCurrentRecord, "No hay registro actual.");
    engine::Statement state(db.handle(),
                            "SELECT EXISTS (SELECT 1 FROM contratos WHERE NumeroCliente = ?1) FROM clientes "
                            "WHERE NumeroCliente = ?1",
                            db.path());
    state.bind(1, engine::Value(*client));
    if (!state.step())
        throw engine::EngineError(engine::err::kRecordDeleted, "Otro usuario ha eliminado este registro de 'clientes'.");
    if (state.column(0) != engine::Value(std::int64_t{0}))
        throw engine::EngineError(engine::err::kCannotUpdate,
                                  "Otro usuario ya ha confirmado el contrato de este cliente.");
    return *client;
}

}  // namespace

void confirmContract(ReviewScreen &screen)
{
    // One transaction: the contract row is stored whole or not at all, for the entry's own client.
    std::shared_ptr<engine::Database> db = engine::DBEngine::instance().openDatabase("bd1");
    {
        engine::Transaction transaction(*db);
        const std::int64_t client = clientAwaitingContract(screen, *db);
        std::unique_ptr<engine::Recordset> contracts = db->openRecordset("contratos");
        contracts->addNew();
        contracts->setField("NumeroCliente", client);
        contracts->setField("TipoContrato", screen.txtFields(2)->text().toStdString());
        contracts->setField("ContratoActivo", std::int64_t{1});
        const QDate today = QDate::currentDate();
        contracts->setFieldDate("FechaAlta", today.year(), today.month(), today.day());
        contracts->setField("ContratoModificado", std::int64_t{1});
        contracts->update();
        contracts->close();
        transaction.commit();
    }
    inform(screen, "Contrato confirmado");
    screen.datPrimaryRS()->refresh();
}

void acceptService(ReviewScreen &screen)
{
    toolkit::BoundTextBox *service = screen.txtFields(4);
    const FieldBefore before(service);
    guarded(screen, before, [&] {
        service->setText(QString());
        screen.datPrimaryRS()->refresh();
    });
    inform(screen, "Servicio aceptado");
}

void storeAppraisal(ReviewScreen &screen)
{
    // With no entry there is nothing to store: said as the other actions say it, not "updated".
    if (screen.datPrimaryRS()->recordset().absolutePosition() < 0 && !screen.datPrimaryRS()->recordset().isNewRow())
        throw engine::EngineError(engine::err::kNoCurrentRecord, "No hay registro actual.");
    requireEntry(screen);
    screen.datPrimaryRS()->refresh();
    inform(screen, "Propiedad actualizada");
}

void markContractReviewed(ReviewScreen &screen)
{
    toolkit::BoundCheckBox *modified = screen.chkFields(23);
    const FieldBefore before(modified);
    guarded(screen, before, [&] {
        modified->setValue(0);
        screen.datPrimaryRS()->recordset().addNew();
        screen.datPrimaryRS()->refresh();
    });
    inform(screen, "Contrato revisado");
}

}  // namespace review
