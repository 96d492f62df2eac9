#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>
#include <cstdint>

namespace toolkit {

class DataBar;

// The rows of a data bar's record set for a grid: one column per record-source column, one row per
// stored row, and a last row for adding a new one. Values are pulled from the dynaset's pages as the
// view asks for them, so only the visible rows are ever read.
class DataGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataGridModel(DataBar *bar, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    std::int64_t storedRows() const { return storedRows_; }
    int maxLength(int column) const;

private:
    void reset();
    void valuesChanged();
    void currentChanged();

    QPointer<DataBar> bar_;
    std::int64_t storedRows_ = 0;
    int columns_ = 0;
    int markedRow_ = -1;
};

// The data-bound grid: lists every row of its data bar, marks the current row (and the new row) in
// the record selectors, follows the bar's current record and sets it when the user moves. Cells are
// edited in place, the last row adds a new record, and Delete removes the rows selected by their
// record selectors after the user confirms it.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    void setDataSource(DataBar *bar);
    DataBar *dataSource() const;
    DataGridModel *gridModel() const { return model_; }

    // Deletes the rows whose record selectors are selected, after confirmation. Returns whether any went.
    bool deleteSelectedRows();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void followBar();
    void sizeColumns();

    QPointer<DataBar> bar_;
    DataGridModel *model_ = nullptr;
    bool following_ = false;
};

}  // namespace toolkit
