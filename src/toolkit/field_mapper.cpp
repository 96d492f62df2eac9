/*
 * Keeps bound controls in step with a record model's columns. bind registers a control and, once
 * the model is open, resolveColumns maps each control's data field to a column index, and fill
 * loads the model's staged values into the controls. Going the other way, stageChanges hands
 * edited control values to the model and markWritten clears the controls' changed flags. An event
 * filter on each bound widget turns Escape into a two-level undo. The mapper registers itself with
 * the model as its mapper.
 */
#include "toolkit/field_mapper.h"

#include <QKeyEvent>
#include <algorithm>

#include "engine/engine_error.h"
#include "toolkit/bound_controls.h"
#include "toolkit/record_model.h"

namespace toolkit {

// Parented to the model, so it is deleted with it; a newer mapper replaces this one in the model.
FieldMapper::FieldMapper(RecordModel *model) : QObject(model), model_(model) {
    model->mapper_ = this;
}

FieldMapper::~FieldMapper() {
    // Only unregister if no newer mapper has taken its place.
    if (model_->mapper_ == this)
        model_->mapper_ = nullptr;
}

void FieldMapper::bind(BoundControl *control) {
    // Column -1 until resolveColumns maps the field.
    bindings_.push_back({control, control->widget(), -1});
    control->widget()->installEventFilter(this);
    // While the model is closed the control waits; each bind on an open model re-resolves and
    // refills every binding.
    if (model_->isOpen()) {
        resolveColumns();
        fill();
    }
}

bool FieldMapper::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
        return false;
    const auto bound = std::find_if(bindings_.begin(), bindings_.end(),
                                    [watched](const Binding &b) { return b.widget == watched; });
    if (bound == bindings_.end())
        return false;
    // A first Escape reverts this control's own edit; returning true consumes the key.
    if (bound->control->dataChanged()) {
        bound->control->restore();
        return true;
    }
    // With nothing staged and no new row, Escape goes on to the widget.
    if (!model_->hasPendingEdits() && !model_->isNewRow())
        return false;
    model_->undoEdits();
    return true;
}

bool FieldMapper::hasChanges() const {
    return std::any_of(bindings_.begin(), bindings_.end(),
                       [](const Binding &b) { return b.widget && b.control->dataChanged(); });
}

std::optional<engine::Value> FieldMapper::changedValue(int column) const {
    // The first changed binding on that column wins.
    for (const Binding &b : bindings_)
        if (b.widget && b.column == column && b.control->dataChanged())
            return b.control->storedValue();
    return std::nullopt;
}

void FieldMapper::stageChanges() {
    for (const Binding &b : bindings_)
        if (b.widget && b.column >= 0 && b.control->dataChanged())
            model_->stage(b.column, b.control->storedValue());
}

void FieldMapper::markWritten() {
    for (const Binding &b : bindings_)
        if (b.widget)
            b.control->setDataChanged(false);
}

void FieldMapper::resolveColumns() {
    // Bindings whose widget is gone are dropped before mapping.
    std::erase_if(bindings_, [](const Binding &b) { return !b.widget; });
    for (Binding &b : bindings_) {
        b.column = model_->columnIndex(b.control->dataField());
        // Throws on the first unknown field; bindings before it already hold their new columns.
        if (b.column < 0)
            throw engine::EngineError(engine::err::kFieldNotFound, "No se encuentra el campo '" +
                                                                       b.control->dataField().toStdString() +
                                                                       "' en el origen de registros.");
    }
}

// A negative onlyColumn refreshes every binding; otherwise only those on that column.
void FieldMapper::fill(int onlyColumn) {
    if (!model_->isOpen())
        return;
    for (const Binding &b : bindings_) {
        if (!b.widget || b.column < 0 || (onlyColumn >= 0 && b.column != onlyColumn))
            continue;
        b.control->fill(model_->stagedValue(b.column), model_->columnKind(b.column));
    }
}

void FieldMapper::clear() {
    bindings_.clear();
}

} // namespace toolkit
