#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <cstdint>

#include "toolkit/record_model.h"

namespace toolkit {

// A record model's rows as a grid shows them: one column per record-source column, one row per stored
// row, and a last row for adding a new one. Values are pulled from the record model as the view asks
// for them, so only the visible rows are ever read.
//
// A long record set is shown through a window of at most windowRows() consecutive positions (stored
// rows, then the new row): a view's headers keep an item per row, so a million-row model would make
// opening the grid cost in proportion to the record set. Model row r is position first() + r; the
// grid moves the window as the user scrolls.
class DataGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataGridModel(RecordModel *records, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    std::int64_t storedRows() const { return storedRows_; }
    int maxLength(int column) const;

    // Positions: 0..storedRows()-1 the stored rows, storedRows() the new row.
    std::int64_t positions() const { return columns_ == 0 ? 0 : storedRows_ + 1; }
    std::int64_t first() const { return first_; }
    std::int64_t position(int row) const { return first_ + row; }
    int rowOf(std::int64_t position) const; // -1 outside the window
    bool windowed() const { return positions() > rows_; }
    int windowRows() const { return window_; }
    void setWindowRows(int rows);
    // Moves the window to start at `first` (kept in range); rows keep their editors and selection
    // where their position stays inside. Returns whether it moved.
    bool moveWindow(std::int64_t first);
    // Moves the window, if needed, so that `position` is inside it, centred.
    void showPosition(std::int64_t position);

signals:
    void windowMoved();

private:
    void reset();
    void valuesChanged();
    void currentChanged();
    void emitHeaderChanged(std::int64_t position);

    QPointer<RecordModel> records_;
    std::int64_t storedRows_ = 0;
    int columns_ = 0;
    std::int64_t markedPosition_ = -1;
    int window_ = 500;
    std::int64_t first_ = 0;
    int rows_ = 0; // model rows: the window's length
};

// The data-bound grid: lists every row of its record model, marks the current row (and the new row) in
// the record selectors, follows the model's current row and sets it when the user moves. Cells are
// edited in place, the last row adds a new record, and Delete removes the rows selected by their
// record selectors after the user confirms it.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    void setRecords(RecordModel *records);
    RecordModel *records() const;
    DataGridModel *gridModel() const { return model_; }

    // Deletes the rows whose record selectors are selected, after confirmation. Returns whether any went.
    bool deleteSelectedRows();

    // The scroll bar over every position of a windowed record set (hidden while all rows fit).
    QScrollBar *rowsScrollBar() const { return rowsBar_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followRecords();
    QModelIndex cellAt(std::int64_t position); // brings a position into the window: its cell, current column
    void sizeColumns();
    void markCurrent();
    void updateRowsBar();
    void viewScrolled(int value);
    void rowsBarMoved(int position);

    QPointer<RecordModel> records_;
    DataGridModel *model_ = nullptr;
    QScrollBar *rowsBar_ = nullptr;
    bool following_ = false;
    bool syncing_ = false;
};

} // namespace toolkit
