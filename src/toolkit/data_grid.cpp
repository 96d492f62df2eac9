#include "toolkit/data_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

#include "engine/dynaset.h"
#include "engine/engine_error.h"
#include "toolkit/data_bar.h"
#include "toolkit/field_text.h"
#include "toolkit/runtime.h"
#include "toolkit/twips.h"

namespace toolkit {

namespace {

// Grid cells are edited with the same limits as the bound boxes: at most the column's length.
class FieldDelegate : public QStyledItemDelegate {
public:
    FieldDelegate(DataGridModel *model, QObject *parent) : QStyledItemDelegate(parent), model_(model) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor); line && model_->maxLength(index.column()) > 0)
            line->setMaxLength(model_->maxLength(index.column()));
        return editor;
    }

private:
    DataGridModel *model_;
};

}  // namespace

DataGridModel::DataGridModel(DataBar *bar, QObject *parent) : QAbstractTableModel(parent), bar_(bar)
{
    connect(bar, &DataBar::rowsReset, this, &DataGridModel::reset);
    connect(bar, &DataBar::valuesChanged, this, &DataGridModel::valuesChanged);
    connect(bar, &DataBar::currentChanged, this, &DataGridModel::currentChanged);
    reset();
}

int DataGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || columns_ == 0)
        return 0;
    return static_cast<int>(storedRows_) + 1;  // the last row adds a new record
}

int DataGridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : columns_; }

int DataGridModel::maxLength(int column) const
{
    engine::Dynaset *dynaset = bar_ ? bar_->dynaset() : nullptr;
    return dynaset && column < columns_ ? dynaset->column(column).maxLength : 0;
}

QVariant DataGridModel::data(const QModelIndex &index, int role) const
{
    engine::Dynaset *dynaset = bar_ ? bar_->dynaset() : nullptr;
    if (!dynaset || !index.isValid() || index.column() >= columns_)
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::CheckStateRole)
        return {};
    const int column = index.column();
    const engine::ColumnKind kind = dynaset->column(column).kind;
    const bool yesNo = kind == engine::ColumnKind::YesNo;
    if ((role == Qt::CheckStateRole) != yesNo)
        return {};
    engine::Value value;
    const bool addRow = index.row() == storedRows_;
    if (addRow && !dynaset->isNewRow())
        return {};
    try {
        value = addRow ? dynaset->current(column) : dynaset->value(index.row(), column);
    } catch (const engine::EngineError &) {
        return {};  // a row another writer removed meanwhile shows empty until the next refresh
    }
    if (yesNo)
        return isYes(value) ? Qt::Checked : Qt::Unchecked;
    return fieldText(value, kind);
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    engine::Dynaset *dynaset = bar_ ? bar_->dynaset() : nullptr;
    if (role != Qt::DisplayRole || !dynaset)
        return {};
    if (orientation == Qt::Horizontal)
        return section < columns_ ? QString::fromStdString(dynaset->column(section).name) : QVariant();
    // Record selectors: the current row, pencilled while it holds unsaved edits; the new row's star.
    if (section == markedRow_)
        return dynaset->hasPendingEdits() ? QStringLiteral("✎") : QStringLiteral("▶");
    if (section == storedRows_)
        return QStringLiteral("*");
    return {};
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !bar_ || !bar_->dynaset())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (bar_->dynaset()->column(index.column()).kind == engine::ColumnKind::YesNo)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

bool DataGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    engine::Dynaset *dynaset = bar_ ? bar_->dynaset() : nullptr;
    if (!dynaset || !index.isValid())
        return false;
    const int row = index.row();
    const int column = index.column();
    const engine::ColumnKind kind = dynaset->column(column).kind;
    engine::Value stored;
    if (role == Qt::CheckStateRole && kind == engine::ColumnKind::YesNo)
        stored = std::int64_t{value.toInt() == Qt::Checked ? 1 : 0};
    else if (role == Qt::EditRole && kind != engine::ColumnKind::YesNo)
        stored = storedValue(value.toString(), kind);
    else
        return false;
    // An editor closed without a change writes nothing (and on the last row starts no new record).
    if (data(index, role) == (role == Qt::CheckStateRole ? value : QVariant(fieldText(stored, kind))) ||
        (row == storedRows_ && !dynaset->isNewRow() && engine::isNull(stored)))
        return false;
    return bar_->userAction([&] {
        if (row == storedRows_) {
            if (!dynaset->isNewRow())
                bar_->addNew();
        } else if (bar_->currentRow() != row) {
            bar_->moveTo(vbDataActionBookmark, row);
        }
        if (bar_->currentRow() == row)
            bar_->setFieldValue(column, stored);
    });
}

void DataGridModel::reset()
{
    beginResetModel();
    engine::Dynaset *dynaset = bar_ ? bar_->dynaset() : nullptr;
    storedRows_ = dynaset ? dynaset->RecordCount() : 0;
    columns_ = dynaset ? dynaset->columnCount() : 0;
    markedRow_ = bar_ ? static_cast<int>(bar_->currentRow()) : -1;
    endResetModel();
}

void DataGridModel::valuesChanged()
{
    engine::Dynaset *dynaset = bar_ ? bar_->dynaset() : nullptr;
    if (!dynaset || columns_ == 0)
        return;
    const std::int64_t stored = dynaset->RecordCount();
    if (stored > storedRows_) {  // a new row was stored: it takes the place of the last row
        beginInsertRows(QModelIndex(), static_cast<int>(storedRows_), static_cast<int>(stored) - 1);
        storedRows_ = stored;
        endInsertRows();
    } else if (stored < storedRows_) {
        beginRemoveRows(QModelIndex(), static_cast<int>(stored), static_cast<int>(storedRows_) - 1);
        storedRows_ = stored;
        endRemoveRows();
    }
    // The view repaints only what it shows.
    emit dataChanged(index(0, 0), index(rowCount() - 1, columns_ - 1));
    currentChanged();
}

void DataGridModel::currentChanged()
{
    const int old = markedRow_;
    markedRow_ = bar_ ? static_cast<int>(bar_->currentRow()) : -1;
    if (old >= 0 && old < rowCount())
        emit headerDataChanged(Qt::Vertical, old, old);
    if (markedRow_ >= 0 && markedRow_ < rowCount())
        emit headerDataChanged(Qt::Vertical, markedRow_, markedRow_);
    if (storedRows_ < rowCount())
        emit headerDataChanged(Qt::Vertical, static_cast<int>(storedRows_), static_cast<int>(storedRows_));
}

DataGrid::DataGrid(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // Uniform rows keep a million-row list as cheap as a short one.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(px(285));
    verticalHeader()->setFixedWidth(px(300));
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setFixedHeight(px(285));
}

DataBar *DataGrid::dataSource() const { return bar_; }

void DataGrid::setDataSource(DataBar *bar)
{
    bar_ = bar;
    model_ = new DataGridModel(bar, this);
    setModel(model_);
    setItemDelegate(new FieldDelegate(model_, this));
    connect(bar, &DataBar::rowsReset, this, [this] {
        sizeColumns();
        followBar();
    });
    connect(bar, &DataBar::currentChanged, this, &DataGrid::followBar);
    sizeColumns();
    followBar();
}

void DataGrid::sizeColumns()
{
    // From the header and the column's length alone: measuring cells would read rows nobody looks at.
    const QFontMetrics metrics = horizontalHeader()->fontMetrics();
    for (int c = 0; c < model_->columnCount(); ++c) {
        const QString name = model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const int wide = model_->maxLength(c) >= 20 ? px(1935) : px(975);
        horizontalHeader()->resizeSection(c, std::max(metrics.horizontalAdvance(name) + px(240), wide));
    }
}

void DataGrid::followBar()
{
    if (!bar_ || !model_)
        return;
    const std::int64_t row = bar_->currentRow();
    if (row < 0 || row >= model_->rowCount())
        return;
    const int column = std::max(currentIndex().column(), 0);
    if (currentIndex().row() != row) {
        following_ = true;
        selectionModel()->setCurrentIndex(model_->index(static_cast<int>(row), column),
                                          QItemSelectionModel::ClearAndSelect);
        following_ = false;
    }
    scrollTo(model_->index(static_cast<int>(row), column));
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (following_ || !bar_ || !current.isValid() || current.row() == previous.row())
        return;
    // The last row only starts a new record once something is typed into it.
    if (current.row() >= model_->storedRows() || current.row() == bar_->currentRow())
        return;
    const int row = current.row();
    if (!bar_->userAction([this, row] { bar_->moveTo(vbDataActionBookmark, row); }))
        QTimer::singleShot(0, this, &DataGrid::followBar);  // the bar stayed: so does the grid
}

bool DataGrid::deleteSelectedRows()
{
    if (!bar_ || !model_)
        return false;
    std::vector<std::int64_t> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        if (index.row() < model_->storedRows())
            rows.push_back(index.row());
    if (rows.empty())
        return false;
    const QString question = rows.size() == 1
                                 ? QStringLiteral("Se va a eliminar 1 registro. ¿Desea continuar?")
                                 : QStringLiteral("Se van a eliminar %1 registros. ¿Desea continuar?").arg(rows.size());
    if (Runtime::current().MsgBox(question, vbOKCancel | vbExclamation) != vbOK)
        return false;
    return bar_->userAction([this, &rows] { bar_->deleteRows(rows); });
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
        deleteSelectedRows();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace toolkit
