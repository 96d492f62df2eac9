#include "toolkit/record_model.h"

#include <QWidget>
#include <algorithm>
#include <exception>
#include <utility>

#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/records/dynaset.h"
#include "engine/records/entry_search.h"
#include "toolkit/field_text.h"
#include "toolkit/runtime.h"

namespace toolkit {

RecordModel::RecordModel(QWidget *window) : QAbstractTableModel(window), window_(window) {}

// Writing and events belong to release(); by the time the model goes, its window is already gone.
// The mapper (a child) goes first, while the model it detaches from is still whole.
RecordModel::~RecordModel() {
    delete mapper_;
}

int RecordModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() || !dynaset_ ? 0 : rows_;
}

int RecordModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() || !dynaset_ ? 0 : dynaset_->columnCount();
}

QVariant RecordModel::data(const QModelIndex &index, int role) const {
    return index.isValid() ? cellData(index.row(), index.column(), role) : QVariant();
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !dynaset_ ||
        section >= dynaset_->columnCount())
        return {};
    return columnName(section);
}

Qt::ItemFlags RecordModel::flags(const QModelIndex &index) const {
    if (!index.isValid() || !dynaset_)
        return Qt::NoItemFlags;
    const Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (dynaset_->column(index.column()).kind == engine::ColumnKind::YesNo)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

bool RecordModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    return index.isValid() && setCellData(index.row(), index.column(), value, role);
}

bool RecordModel::submit() {
    return !dynaset_ || userAction([this] { writePending(); });
}

void RecordModel::revert() {
    if (dynaset_)
        dropPending();
}

void RecordModel::undoEdits() {
    if (!dynaset_)
        return;
    if (!dynaset_->isNewRow()) {
        dropPending();
        emit currentValuesChanged();
        return;
    }
    dynaset_->cancelUpdate();
    emit currentValuesChanged();
    afterMove();
}

QVariant RecordModel::cellData(std::int64_t position, int column, int role) const {
    if (!dynaset_ || column < 0 || column >= dynaset_->columnCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::CheckStateRole)
        return {};
    const engine::ColumnKind kind = dynaset_->column(column).kind;
    const bool yesNo = kind == engine::ColumnKind::YesNo;
    if ((role == Qt::CheckStateRole) != yesNo)
        return {};
    const bool newRow = position == dynaset_->recordCount();
    if (newRow && !dynaset_->isNewRow())
        return {};
    engine::Value value;
    try {
        value = newRow ? dynaset_->current(column) : dynaset_->value(position, column);
    } catch (const engine::EngineError &) {
        return {}; // a row another writer removed meanwhile shows empty until the next refresh
    }
    if (yesNo)
        return isYes(value) ? Qt::Checked : Qt::Unchecked;
    return fieldText(value, kind);
}

bool RecordModel::setCellData(std::int64_t position, int column, const QVariant &value, int role) {
    if (!dynaset_ || column < 0 || column >= dynaset_->columnCount())
        return false;
    const engine::ColumnKind kind = dynaset_->column(column).kind;
    engine::Value stored;
    if (role == Qt::CheckStateRole && kind == engine::ColumnKind::YesNo)
        stored = std::int64_t{value.toInt() == Qt::Checked ? 1 : 0};
    else if (role == Qt::EditRole && kind != engine::ColumnKind::YesNo)
        stored = storedValue(value.toString(), kind);
    else
        return false;
    const std::int64_t storedRows = dynaset_->recordCount();
    // An editor closed without a change writes nothing (and on the last row starts no new record).
    const QVariant shown = role == Qt::CheckStateRole ? value : QVariant(fieldText(stored, kind));
    if (cellData(position, column, role) == shown ||
        (position == storedRows && !dynaset_->isNewRow() && engine::isNull(stored)))
        return false;
    return userAction([&] {
        if (position == storedRows) {
            if (!dynaset_->isNewRow())
                addNew();
        } else if (currentRow() != position) {
            moveTo(DataAction::Bookmark, position);
        }
        if (currentRow() == position)
            setFieldValue(column, stored);
    });
}

int RecordModel::maxLength(int column) const {
    return dynaset_ && column >= 0 && column < dynaset_->columnCount() ? dynaset_->column(column).maxLength
                                                                       : 0;
}

QString RecordModel::columnName(int column) const {
    return dynaset_ ? QString::fromStdString(dynaset_->column(column).name) : QString();
}

std::int64_t RecordModel::recordCount() const {
    return dynaset_ ? dynaset_->recordCount() : 0;
}

std::int64_t RecordModel::absolutePosition() const {
    return dynaset_ ? dynaset_->absolutePosition() : -1;
}

bool RecordModel::isNewRow() const {
    return dynaset_ && dynaset_->isNewRow();
}

std::int64_t RecordModel::currentRow() const {
    if (!dynaset_)
        return -1;
    if (dynaset_->isNewRow())
        return dynaset_->recordCount();
    return dynaset_->absolutePosition();
}

bool RecordModel::hasPendingEdits() const {
    return (mapper_ && mapper_->hasChanges()) || hasStagedEdits();
}

bool RecordModel::hasStagedEdits() const {
    return dynaset_ && dynaset_->hasPendingEdits();
}

int RecordModel::columnIndex(const QString &name) const {
    return dynaset_ ? dynaset_->columnIndex(name.toStdString()) : -1;
}

const engine::ColumnInfo &RecordModel::columnInfo(int column) const {
    requireOpen();
    return dynaset_->column(column);
}

engine::ColumnKind RecordModel::columnKind(int column) const {
    return columnInfo(column).kind;
}

engine::Value RecordModel::value(std::int64_t position, int column) const {
    requireOpen();
    return dynaset_->value(position, column);
}

bool RecordModel::onRow() const {
    return dynaset_ && (dynaset_->hasCurrent() || dynaset_->isNewRow());
}

engine::Value RecordModel::stagedValue(int column) const {
    return onRow() ? dynaset_->current(column) : engine::Value{};
}

engine::Value RecordModel::currentValue(int column) const {
    if (!onRow() || column < 0 || column >= dynaset_->columnCount())
        return {};
    if (mapper_)
        if (std::optional<engine::Value> typed = mapper_->changedValue(column))
            return *typed;
    return stagedValue(column);
}

QString RecordModel::currentText(const QString &column) const {
    const int index = columnIndex(column);
    return index < 0 ? QString() : fieldText(currentValue(index), columnKind(index));
}

std::optional<std::int64_t> RecordModel::currentKey(const QString &column) const {
    const int index = columnIndex(column);
    return index >= 0 ? dynaset_->currentKey(index) : std::nullopt;
}

void RecordModel::requireCurrentRow() const {
    if (dynaset_)
        dynaset_->requireCurrentRow();
}

void RecordModel::loadAllKeys() const {
    if (dynaset_)
        dynaset_->loadAllKeys();
}

std::optional<std::int64_t> RecordModel::positionOf(const std::vector<engine::Value> &entry) const {
    if (!dynaset_)
        return std::nullopt;
    return engine::EntrySearch::positionOf(*dynaset_, recordSource_, entry);
}

void RecordModel::requireOpen() const {
    if (!dynaset_)
        throw engine::EngineError(engine::err::kNoCurrentRecord, "No hay ningún registro activo.");
}

void RecordModel::refresh() {
    if (dynaset_)
        writePending();
    beginResetModel();
    try {
        if (!dynaset_ || openedSource_ != recordSource_) {
            if (!db_)
                db_ = engine::DBEngine::instance().openDatabase(databaseName_.toStdString());
            dynaset_ = std::make_unique<engine::Dynaset>(db_, recordSource_); // runs the source
            openedSource_ = recordSource_;
        } else {
            dynaset_->requery();
        }
        rows_ = static_cast<int>(dynaset_->recordCount());
        if (mapper_)
            mapper_->resolveColumns();
    } catch (...) {
        rows_ = dynaset_ ? static_cast<int>(dynaset_->recordCount()) : 0;
        endResetModel();
        throw;
    }
    endResetModel();
    afterMove();
}

bool RecordModel::release(DataAction action) {
    const bool written = !dynaset_ || userAction([this, action] {
        emit validating(action);
        if (hasPendingEdits())
            writePending();
    });
    if (!written)
        return false;
    beginResetModel();
    dynaset_.reset();
    db_.reset();
    rows_ = 0;
    if (mapper_)
        mapper_->clear();
    endResetModel();
    return true;
}

void RecordModel::moveTo(DataAction action, std::int64_t row) {
    requireOpen();
    emit validating(action);
    const bool wasNew = dynaset_->isNewRow();
    if (hasPendingEdits())
        writePending();
    else
        dropPending();
    const std::int64_t count = dynaset_->recordCount();
    // A new row, stored or dropped, stands after the last stored row.
    const std::int64_t here = wasNew ? count : dynaset_->absolutePosition();
    std::int64_t target = row;
    switch (action) {
    case DataAction::MoveFirst:
        target = 0;
        break;
    case DataAction::MovePrevious:
        target = here - 1;
        break;
    case DataAction::MoveNext:
        target = here + 1;
        break;
    case DataAction::MoveLast:
        target = count - 1;
        break;
    default:
        break;
    }
    // At either end the current row stays the first or the last.
    target = std::clamp<std::int64_t>(target, 0, std::max<std::int64_t>(count - 1, 0));
    if (count > 0)
        dynaset_->move(target);
    else if (dynaset_->isNewRow())
        dynaset_->cancelUpdate();
    afterMove();
}

void RecordModel::addNew() {
    requireOpen();
    emit validating(DataAction::AddNew);
    if (hasPendingEdits())
        writePending();
    else
        dropPending();
    dynaset_->addNew();
    emit currentValuesChanged();
    afterMove();
}

void RecordModel::deleteRows(std::vector<std::int64_t> rows) {
    requireOpen();
    const std::int64_t count = dynaset_->recordCount();
    std::erase_if(rows, [count](std::int64_t r) { return r < 0 || r >= count; });
    if (rows.empty())
        return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    emit validating(DataAction::Delete);
    // Edits of a row about to go are dropped; edits of another current row are kept by writing them.
    const bool currentGoes = std::binary_search(rows.begin(), rows.end(), currentRow());
    if (hasPendingEdits() && !currentGoes)
        writePending();
    else
        dropPending();
    beginResetModel();
    // A refused row (one that others link to) ends the reset all the same: those removed before it stay
    // removed, and the model shows what the dynaset holds now.
    std::exception_ptr refused;
    try {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            dynaset_->remove(*it);
        const std::int64_t left = dynaset_->recordCount();
        if (left > 0)
            dynaset_->move(std::min(rows.front(), left - 1));
    } catch (...) {
        refused = std::current_exception();
    }
    rows_ = static_cast<int>(dynaset_->recordCount());
    endResetModel();
    afterMove();
    if (refused)
        std::rethrow_exception(refused);
}

void RecordModel::stage(int column, const engine::Value &value) {
    if (const auto *text = std::get_if<std::string>(&value))
        dynaset_->setValue(column, *text);
    else
        dynaset_->setValue(column, value);
}

void RecordModel::setFieldValue(int column, const engine::Value &value) {
    requireOpen();
    stage(column, value);
    if (mapper_)
        mapper_->fill(column);
    emit currentValuesChanged();
}

bool RecordModel::userAction(const std::function<void()> &action) {
    bool ok = true;
    Runtime &runtime = Runtime::current();
    runtime.runHandler([&] {
        try {
            action();
        } catch (const engine::EngineError &e) {
            ok = false;
            bool handled = false;
            const QString text = QString::fromStdString(e.text());
            emit dataError(e.number(), text, handled);
            if (!handled)
                runtime.showMessage(window_->window(), text);
        }
    });
    return ok;
}

void RecordModel::writePending() {
    if (mapper_)
        mapper_->stageChanges();
    if (dynaset_->hasPendingEdits())
        dynaset_->update();
    // A new row stored is one more row, told to the views once it is there.
    if (const int stored = static_cast<int>(dynaset_->recordCount()); stored > rows_) {
        beginInsertRows(QModelIndex(), rows_, stored - 1);
        rows_ = stored;
        endInsertRows();
    }
    if (mapper_)
        mapper_->markWritten();
    emit currentValuesChanged();
}

void RecordModel::dropPending() {
    if (dynaset_->hasPendingEdits() && !dynaset_->isNewRow())
        dynaset_->cancelUpdate();
    if (mapper_)
        mapper_->fill();
}

void RecordModel::afterMove() {
    if (mapper_)
        mapper_->fill();
    emit currentRowChanged();
    emit repositioned();
}

} // namespace toolkit
