#include "toolkit/data_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

#include "engine/engine_error.h"
#include "toolkit/field_text.h"
#include "toolkit/record_model.h"
#include "toolkit/runtime.h"
#include "toolkit/twips.h"

namespace toolkit {

namespace {

// Grid cells are edited with the same limits as the bound boxes: at most the column's length.
class FieldDelegate : public QStyledItemDelegate {
public:
    FieldDelegate(DataGridModel *model, QObject *parent) : QStyledItemDelegate(parent), model_(model) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor); line && model_->maxLength(index.column()) > 0)
            line->setMaxLength(model_->maxLength(index.column()));
        return editor;
    }

private:
    DataGridModel *model_;
};

// A header of fixed size (the design's): Qt would otherwise measure sections for a size hint on every
// change of layout, which is each time the window of rows moves.
class FixedHeader : public QHeaderView {
public:
    FixedHeader(Qt::Orientation orientation, QWidget *parent) : QHeaderView(orientation, parent) {
        setSectionsClickable(true);
        setHighlightSections(true);
    }
    QSize sizeHint() const override { return minimumSize(); }
};

} // namespace

DataGridModel::DataGridModel(RecordModel *records, QObject *parent)
    : QAbstractTableModel(parent), records_(records) {
    connect(records, &QAbstractItemModel::modelReset, this, &DataGridModel::reset);
    connect(records, &RecordModel::currentValuesChanged, this, &DataGridModel::valuesChanged);
    connect(records, &RecordModel::currentRowChanged, this, &DataGridModel::currentChanged);
    reset();
}

int DataGridModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DataGridModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : columns_;
}

int DataGridModel::maxLength(int column) const {
    return records_ && column < columns_ ? records_->maxLength(column) : 0;
}

QVariant DataGridModel::data(const QModelIndex &index, int role) const {
    if (!records_ || !index.isValid() || index.column() >= columns_)
        return {};
    return records_->cellData(position(index.row()), index.column(), role);
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || !records_ || !records_->isOpen())
        return {};
    if (orientation == Qt::Horizontal)
        return section < columns_ ? records_->columnName(section) : QVariant();
    // Record selectors: the current row, pencilled while it holds unsaved edits; the new row's star.
    const std::int64_t at = position(section);
    if (at == markedPosition_)
        return records_->hasStagedEdits() ? QStringLiteral("✎") : QStringLiteral("▶");
    if (at == storedRows_)
        return QStringLiteral("*");
    return {};
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex &index) const {
    return records_ && index.isValid() ? records_->flags(records_->index(0, index.column()))
                                       : Qt::NoItemFlags;
}

bool DataGridModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    return records_ && index.isValid() &&
           records_->setCellData(position(index.row()), index.column(), value, role);
}

int DataGridModel::rowOf(std::int64_t position) const {
    return position >= first_ && position < first_ + rows_ ? static_cast<int>(position - first_) : -1;
}

void DataGridModel::setWindowRows(int rows) {
    window_ = std::max(rows, 1);
    reset();
}

void DataGridModel::reset() {
    beginResetModel();
    storedRows_ = records_ ? records_->recordCount() : 0;
    columns_ = records_ ? records_->columnCount() : 0;
    markedPosition_ = records_ ? records_->currentRow() : -1;
    rows_ = static_cast<int>(std::min<std::int64_t>(positions(), window_));
    if (rowOf(markedPosition_) < 0)
        first_ = markedPosition_ - rows_ / 2;
    first_ = std::clamp<std::int64_t>(first_, 0, positions() - rows_);
    endResetModel();
}

bool DataGridModel::moveWindow(std::int64_t first) {
    first = std::clamp<std::int64_t>(first, 0, positions() - rows_);
    if (first == first_)
        return false;
    emit layoutAboutToBeChanged();
    // Rows that stay inside keep their editors, current cell and selection; the rest let go of them.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from) {
        const std::int64_t row = first_ + index.row() - first;
        to << (row >= 0 && row < rows_ ? createIndex(static_cast<int>(row), index.column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    first_ = first;
    emit layoutChanged();
    emit windowMoved();
    return true;
}

void DataGridModel::showPosition(std::int64_t position) {
    if (rowOf(position) < 0)
        moveWindow(position - rows_ / 2);
}

void DataGridModel::valuesChanged() {
    if (!records_ || !records_->isOpen() || columns_ == 0)
        return;
    const std::int64_t stored = records_->recordCount();
    const int addRow = rowOf(storedRows_);
    if (stored > storedRows_ && stored - storedRows_ <= window_) {
        // The new row, stored, stays where it stands, and the row for the next one comes after it (the
        // view's current cell stays on the row just stored); a full window then lets go of its first rows.
        if (addRow >= 0) {
            beginInsertRows(QModelIndex(), addRow + 1, addRow + static_cast<int>(stored - storedRows_));
            rows_ += static_cast<int>(stored - storedRows_);
            storedRows_ = stored;
            endInsertRows();
        } else {
            storedRows_ = stored;
        }
        if (rows_ > window_) {
            beginRemoveRows(QModelIndex(), 0, rows_ - window_ - 1);
            first_ += rows_ - window_;
            rows_ = window_;
            endRemoveRows();
            emit windowMoved();
        }
    } else if (stored < storedRows_ && !windowed() && addRow >= 0) {
        beginRemoveRows(QModelIndex(), static_cast<int>(stored), static_cast<int>(storedRows_) - 1);
        rows_ -= static_cast<int>(storedRows_ - stored);
        storedRows_ = stored;
        endRemoveRows();
    } else if (stored != storedRows_) {
        reset();
    }
    // The view repaints only what it shows.
    if (rows_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
    currentChanged();
}

void DataGridModel::emitHeaderChanged(std::int64_t position) {
    if (const int row = rowOf(position); row >= 0)
        emit headerDataChanged(Qt::Vertical, row, row);
}

void DataGridModel::currentChanged() {
    const std::int64_t old = markedPosition_;
    markedPosition_ = records_ ? records_->currentRow() : -1;
    emitHeaderChanged(old);
    emitHeaderChanged(markedPosition_);
    emitHeaderChanged(storedRows_);
}

DataGrid::DataGrid(QWidget *parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // Uniform rows, scrolled a row at a time: the window's rows map to positions one for one.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalHeader(new FixedHeader(Qt::Horizontal, this));
    setVerticalHeader(new FixedHeader(Qt::Vertical, this));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(px(285));
    verticalHeader()->setFixedWidth(px(300));
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setFixedHeight(px(285));
    // Over a windowed record set the view's own bar spans the window only; this one, laid over it,
    // spans every position.
    rowsBar_ = new QScrollBar(Qt::Vertical, verticalScrollBar()->parentWidget());
    rowsBar_->setObjectName(QStringLiteral("rowsScrollBar"));
    rowsBar_->setGeometry(verticalScrollBar()->geometry()); // then kept by eventFilter
    rowsBar_->raise();
    rowsBar_->hide();
    verticalScrollBar()->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &DataGrid::viewScrolled);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &DataGrid::updateRowsBar);
    connect(rowsBar_, &QScrollBar::valueChanged, this, &DataGrid::rowsBarMoved);
}

RecordModel *DataGrid::records() const {
    return records_;
}

void DataGrid::setRecords(RecordModel *records) {
    records_ = records;
    model_ = new DataGridModel(records, this);
    setModel(model_);
    setItemDelegate(new FieldDelegate(model_, this));
    connect(records, &QAbstractItemModel::modelReset, this, [this] {
        sizeColumns();
        followRecords();
    });
    connect(records, &RecordModel::currentRowChanged, this, &DataGrid::followRecords);
    connect(model_, &DataGridModel::windowMoved, this, &DataGrid::markCurrent);
    connect(model_, &QAbstractItemModel::modelReset, this, &DataGrid::updateRowsBar);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &DataGrid::updateRowsBar);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &DataGrid::updateRowsBar);
    sizeColumns();
    followRecords();
    updateRowsBar();
}

void DataGrid::sizeColumns() {
    // From the header and the column's length alone: measuring cells would read rows nobody looks at.
    const QFontMetrics metrics = horizontalHeader()->fontMetrics();
    for (int c = 0; c < model_->columnCount(); ++c) {
        const QString name = model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const int wide = model_->maxLength(c) >= 20 ? px(1935) : px(975);
        horizontalHeader()->resizeSection(c, std::max(metrics.horizontalAdvance(name) + px(240), wide));
    }
}

void DataGrid::followRecords() {
    if (!records_ || !model_)
        return;
    const std::int64_t position = records_->currentRow();
    if (position < 0 || position >= model_->positions())
        return;
    const QModelIndex target = cellAt(position);
    if (currentIndex().row() != target.row()) {
        following_ = true;
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
        following_ = false;
    }
    scrollTo(target);
}

QModelIndex DataGrid::cellAt(std::int64_t position) {
    following_ = true; // the caller sets the current cell, once
    model_->showPosition(position);
    following_ = false;
    return model_->index(model_->rowOf(position), std::max(currentIndex().column(), 0));
}

void DataGrid::markCurrent() {
    // A window moved back over the current record shows it current again.
    updateRowsBar();
    if (!records_ || following_ || currentIndex().isValid())
        return;
    const int row = model_->rowOf(records_->currentRow());
    if (row < 0)
        return;
    following_ = true;
    selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::ClearAndSelect);
    following_ = false;
}

void DataGrid::updateRowsBar() {
    const bool windowed = model_ && model_->windowed();
    setVerticalScrollBarPolicy(windowed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    rowsBar_->setVisible(windowed);
    if (!windowed)
        return;
    const QScrollBar *view = verticalScrollBar();
    syncing_ = true;
    rowsBar_->setPageStep(view->pageStep());
    rowsBar_->setSingleStep(view->singleStep());
    rowsBar_->setRange(0, static_cast<int>(model_->positions() - model_->rowCount() + view->maximum()));
    rowsBar_->setValue(static_cast<int>(model_->first() + view->value()));
    syncing_ = false;
}

void DataGrid::viewScrolled(int value) {
    if (syncing_ || !model_ || !model_->windowed())
        return;
    // Near an edge of the window with more rows beyond it, the window moves to put the top row in
    // its middle, and the view keeps showing the same rows.
    const int rows = model_->rowCount();
    const int page = std::min(verticalScrollBar()->pageStep(), rows);
    const int margin = rows / 4;
    const std::int64_t top = model_->first() + value;
    const bool nearStart = value < margin && model_->first() > 0;
    const bool nearEnd = value + page > rows - margin && model_->first() + rows < model_->positions();
    if ((nearStart || nearEnd) && model_->moveWindow(top - (rows - page) / 2)) {
        syncing_ = true;
        verticalScrollBar()->setValue(static_cast<int>(top - model_->first()));
        syncing_ = false;
    }
    updateRowsBar();
}

void DataGrid::rowsBarMoved(int position) {
    if (syncing_ || !model_)
        return;
    const int page = std::min(verticalScrollBar()->pageStep(), model_->rowCount());
    if (model_->rowOf(position) < 0 || model_->rowOf(position + page - 1) < 0)
        model_->moveWindow(position - (model_->rowCount() - page) / 2);
    verticalScrollBar()->setValue(static_cast<int>(position - model_->first()));
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event) {
    if (watched == verticalScrollBar() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        rowsBar_->setGeometry(verticalScrollBar()->geometry());
    return QTableView::eventFilter(watched, event);
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    QTableView::currentChanged(current, previous);
    if (following_ || !records_ || !current.isValid() || current.row() == previous.row())
        return;
    // The last row only starts a new record once something is typed into it.
    const std::int64_t position = model_->position(current.row());
    if (position >= model_->storedRows() || position == records_->currentRow())
        return;
    if (!records_->userAction([this, position] { records_->moveTo(DataAction::Bookmark, position); }))
        QTimer::singleShot(0, this, &DataGrid::followRecords); // the bar stayed: so does the grid
}

bool DataGrid::deleteSelectedRows() {
    if (!records_ || !model_)
        return false;
    std::vector<std::int64_t> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        if (model_->position(index.row()) < model_->storedRows())
            rows.push_back(model_->position(index.row()));
    if (rows.empty())
        return false;
    const QString question =
        rows.size() == 1
            ? QStringLiteral("Se va a eliminar 1 registro. ¿Desea continuar?")
            : QStringLiteral("Se van a eliminar %1 registros. ¿Desea continuar?").arg(rows.size());
    if (Runtime::current().showMessage(window(), question, Icon::Exclamation, Buttons::OkCancel) !=
        Answer::Ok)
        return false;
    return records_->userAction([this, &rows] { records_->deleteRows(rows); });
}

void DataGrid::keyPressEvent(QKeyEvent *event) {
    // Escape in a cell's editor is the editor's (it closes unchanged); here it drops the row's staged
    // values, a new row with them.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && records_ &&
        (records_->hasPendingEdits() || records_->isNewRow())) {
        records_->undoEdits();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
        deleteSelectedRows();
        event->accept();
        return;
    }
    // Ctrl+Home and Ctrl+End go to the first and the last record, the true ones and not the window's.
    // The row for a new record is not the last record: landing there would leave the boxes on the entry
    // they showed, which the grid no longer marks.
    if (model_ && (event->modifiers() & Qt::ControlModifier) &&
        (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        const std::int64_t last = std::max<std::int64_t>(model_->storedRows() - 1, 0);
        const QModelIndex target = cellAt(event->key() == Qt::Key_Home ? 0 : last);
        selectionModel()->setCurrentIndex(target, selectionCommand(target, event));
        scrollTo(target);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace toolkit
