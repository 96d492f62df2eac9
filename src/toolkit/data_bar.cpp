#include "toolkit/data_bar.h"

#include <QHBoxLayout>
#include <algorithm>

#include "engine/database.h"
#include "engine/dynaset.h"
#include "engine/engine_error.h"
#include "toolkit/accessibility.h"
#include "toolkit/bound_controls.h"
#include "toolkit/runtime.h"

namespace toolkit {

namespace {
QToolButton *navigationButton(QWidget *parent, const QString &glyph, const QString &name)
{
    installAccessibility();  // a screen reader's press returns before a message box the move may show
    auto *button = new QToolButton(parent);
    button->setText(glyph);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return button;
}
}  // namespace

void DataBarRecordset::addNew() { bar_.addNew(); }
void DataBarRecordset::moveFirst() { bar_.moveTo(DataAction::MoveFirst); }
void DataBarRecordset::movePrevious() { bar_.moveTo(DataAction::MovePrevious); }
void DataBarRecordset::moveNext() { bar_.moveTo(DataAction::MoveNext); }
void DataBarRecordset::moveLast() { bar_.moveTo(DataAction::MoveLast); }

std::int64_t DataBarRecordset::absolutePosition() const
{
    return bar_.dynaset() ? bar_.dynaset()->absolutePosition() : -1;
}

std::int64_t DataBarRecordset::recordCount() const { return bar_.dynaset() ? bar_.dynaset()->recordCount() : 0; }

bool DataBarRecordset::isNewRow() const { return bar_.dynaset() && bar_.dynaset()->isNewRow(); }

DataBar::DataBar(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    first_ = navigationButton(this, QStringLiteral("|◀"), QStringLiteral("Primero"));
    previous_ = navigationButton(this, QStringLiteral("◀"), QStringLiteral("Anterior"));
    next_ = navigationButton(this, QStringLiteral("▶"), QStringLiteral("Siguiente"));
    last_ = navigationButton(this, QStringLiteral("▶|"), QStringLiteral("Último"));
    caption_ = new QLabel(QStringLiteral(" "), this);
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setFrameShape(QFrame::StyledPanel);
    caption_->setFrameShadow(QFrame::Sunken);
    layout->addWidget(first_);
    layout->addWidget(previous_);
    layout->addWidget(caption_, 1);
    layout->addWidget(next_);
    layout->addWidget(last_);

    const auto navigate = [this](QToolButton *button, DataAction action) {
        connect(button, &QToolButton::clicked, this, [this, action] { userAction([this, action] { moveTo(action); }); });
    };
    navigate(first_, DataAction::MoveFirst);
    navigate(previous_, DataAction::MovePrevious);
    navigate(next_, DataAction::MoveNext);
    navigate(last_, DataAction::MoveLast);
}

// Writing and events belong to release(); by the time the widget goes, its window is already gone.
DataBar::~DataBar() = default;

QString DataBar::caption() const { return caption_->text(); }
void DataBar::setCaption(const QString &caption) { caption_->setText(caption); }

void DataBar::bind(BoundControl *control)
{
    bindings_.push_back({control, control->widget(), -1});
    if (dynaset_) {
        resolveBindings();
        fillBoundControls();
    }
}

std::int64_t DataBar::currentRow() const
{
    if (!dynaset_)
        return -1;
    if (dynaset_->isNewRow())
        return dynaset_->recordCount();
    return dynaset_->absolutePosition();
}

void DataBar::refresh()
{
    if (dynaset_)
        writeBoundFields();
    if (!dynaset_ || openedSource_ != recordSource_) {
        if (!db_)
            db_ = engine::DBEngine::instance().openDatabase(databaseName_.toStdString());
        dynaset_ = std::make_unique<engine::Dynaset>(db_, recordSource_);  // runs the source
        openedSource_ = recordSource_;
    } else {
        dynaset_->requery();
    }
    resolveBindings();
    emit rowsReset();
    repositioned();
}

bool DataBar::release(DataAction action)
{
    const bool written = !dynaset_ || userAction([this, action] {
        bool save = false;
        if (validate(action, save) && save)
            writeBoundFields();
    });
    if (!written)
        return false;
    dynaset_.reset();
    db_.reset();
    bindings_.clear();
    emit rowsReset();
    return true;
}

void DataBar::moveTo(DataAction action, std::int64_t row)
{
    if (!dynaset_)
        throw engine::EngineError(engine::err::kNoCurrentRecord, "No hay ningún registro activo.");
    bool save = false;
    if (!validate(action, save))
        return;
    const bool wasNew = dynaset_->isNewRow();
    if (save)
        writeBoundFields();
    else
        discardBoundChanges();
    const std::int64_t count = dynaset_->recordCount();
    // A new row, stored or dropped, stands after the last stored row.
    const std::int64_t here = wasNew ? count : dynaset_->absolutePosition();
    std::int64_t target = row;
    switch (action) {
    case DataAction::MoveFirst: target = 0; break;
    case DataAction::MovePrevious: target = here - 1; break;
    case DataAction::MoveNext: target = here + 1; break;
    case DataAction::MoveLast: target = count - 1; break;
    default: break;
    }
    // Like the classic bar at either end: stay on the first or last row.
    target = std::clamp<std::int64_t>(target, 0, std::max<std::int64_t>(count - 1, 0));
    if (count > 0)
        dynaset_->move(target);
    else if (dynaset_->isNewRow())
        dynaset_->cancelUpdate();
    repositioned();
}

void DataBar::addNew()
{
    if (!dynaset_)
        throw engine::EngineError(engine::err::kNoCurrentRecord, "No hay ningún registro activo.");
    bool save = false;
    if (!validate(DataAction::AddNew, save))
        return;
    if (save)
        writeBoundFields();
    else
        discardBoundChanges();
    dynaset_->addNew();
    emit valuesChanged();
    repositioned();
}

void DataBar::deleteRows(std::vector<std::int64_t> rows)
{
    if (!dynaset_)
        throw engine::EngineError(engine::err::kNoCurrentRecord, "No hay ningún registro activo.");
    const std::int64_t count = dynaset_->recordCount();
    std::erase_if(rows, [count](std::int64_t r) { return r < 0 || r >= count; });
    if (rows.empty())
        return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    bool save = false;
    if (!validate(DataAction::Delete, save))
        return;
    // Edits of a row about to go are dropped; edits of another current row are kept by writing them.
    const bool currentGoes = std::binary_search(rows.begin(), rows.end(), currentRow());
    if (save && !currentGoes)
        writeBoundFields();
    else
        discardBoundChanges();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        dynaset_->remove(*it);
    const std::int64_t left = dynaset_->recordCount();
    if (left > 0)
        dynaset_->move(std::min(rows.front(), left - 1));
    emit rowsReset();
    repositioned();
}

void DataBar::stage(int column, const engine::Value &value)
{
    if (const auto *text = std::get_if<std::string>(&value))
        dynaset_->setValue(column, *text);
    else
        dynaset_->setValue(column, value);
}

void DataBar::setFieldValue(int column, const engine::Value &value)
{
    if (!dynaset_)
        throw engine::EngineError(engine::err::kNoCurrentRecord, "No hay ningún registro activo.");
    stage(column, value);
    fillBoundControls(column);
    emit valuesChanged();
}

void DataBar::restage(BoundControl *control)
{
    if (!dynaset_ || !dynaset_->hasCurrent())
        return;
    for (const Binding &b : bindings_) {
        if (b.control != control || !b.widget || b.column < 0)
            continue;
        if (control->dataChanged())
            stage(b.column, control->storedValue());
        else
            dynaset_->cancelEdit(b.column);
    }
    emit valuesChanged();
}

bool DataBar::userAction(const std::function<void()> &action)
{
    bool ok = true;
    Runtime &runtime = Runtime::current();
    runtime.runHandler([&] {
        try {
            action();
        } catch (const engine::EngineError &e) {
            ok = false;
            int response = 1;
            const QString text = QString::fromStdString(e.text());
            if (Error)
                Error(e.number(), text, response);
            if (response != 0)
                runtime.showMessage(window(), text);
        }
    });
    return ok;
}

bool DataBar::anyBoundChanged() const
{
    return std::any_of(bindings_.begin(), bindings_.end(),
                       [](const Binding &b) { return b.widget && b.control->dataChanged(); });
}

bool DataBar::validate(DataAction action, bool &save)
{
    save = anyBoundChanged() || (dynaset_ && dynaset_->hasPendingEdits());
    if (Validate)
        Validate(action, save);
    return action != DataAction::Cancel;
}

void DataBar::writeBoundFields()
{
    for (const Binding &b : bindings_) {
        if (!b.widget || b.column < 0 || !b.control->dataChanged())
            continue;
        stage(b.column, b.control->storedValue());
    }
    if (dynaset_->hasPendingEdits())
        dynaset_->update();
    for (const Binding &b : bindings_)
        if (b.widget)
            b.control->setDataChanged(false);
    emit valuesChanged();
}

void DataBar::discardBoundChanges()
{
    if (dynaset_->hasPendingEdits() && !dynaset_->isNewRow())
        dynaset_->cancelUpdate();
    fillBoundControls();
}

void DataBar::resolveBindings()
{
    std::erase_if(bindings_, [](const Binding &b) { return !b.widget; });
    for (Binding &b : bindings_) {
        b.column = dynaset_->columnIndex(b.control->dataField().toStdString());
        if (b.column < 0)
            throw engine::EngineError(engine::err::kFieldNotFound,
                                      "No se encuentra el campo '" + b.control->dataField().toStdString() +
                                          "' en el origen de registros.");
    }
}

void DataBar::fillBoundControls(int onlyColumn)
{
    const bool onRow = dynaset_ && (dynaset_->hasCurrent() || dynaset_->isNewRow());
    for (const Binding &b : bindings_) {
        if (!b.widget || b.column < 0 || (onlyColumn >= 0 && b.column != onlyColumn))
            continue;
        b.control->fill(onRow ? dynaset_->current(b.column) : engine::Value{}, dynaset_->column(b.column).kind);
    }
}

void DataBar::repositioned()
{
    fillBoundControls();
    emit currentChanged();
    if (Reposition)
        Reposition();
}

}  // namespace toolkit
