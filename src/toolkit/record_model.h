#pragma once
#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/records/record_source.h"
#include "engine/value.h"

namespace engine {
class Database;
class Dynaset;
struct ColumnInfo;
} // namespace engine

namespace toolkit {

class FieldMapper;

// What a record model asks of the boxes bound to its columns (its FieldMapper, which hands itself over
// when it is made), so that the model needs no mapper's definition.
class BoundBoxes {
public:
    virtual ~BoundBoxes() = default;
    virtual bool hasChanges() const = 0;
    // A changed box's value for `column`, as it would be staged; nullopt when none changed it.
    virtual std::optional<engine::Value> changedValue(int column) const = 0;
    virtual void stageChanges() = 0; // changed boxes into the model's pending edits
    virtual void markWritten() = 0;
    virtual void resolveColumns() = 0; // throws when a data field names no column of the record source
    virtual void fill(int onlyColumn = -1) = 0;
    virtual void clear() = 0;
};

// What the record model is about to do when it raises validating().
enum class DataAction {
    Cancel,
    MoveFirst,
    MovePrevious,
    MoveNext,
    MoveLast,
    AddNew,
    Update,
    Delete,
    Find,
    Bookmark,
    Close,
    Unload
};

// The one owner of a screen's data: opens the database file (by the engine's location rule), runs the
// record source as a dynaset, holds the current row and its pending edits, and writes them before every
// move, refresh and close. The data bar and the grid are views of it; the bound boxes reach it through
// its FieldMapper, whose changed boxes count as pending edits. Its record set stays inside: screens,
// their actions and the views read columns, values and keys through the calls below.
//
// As a Qt model it has one row per stored row of the record source; views show it through a window of
// rows (see GridWindowModel). Calls made by screen code throw engine::EngineError to their caller.
// Actions the user starts (a view's edit, a bar button, submit()) report their errors: dataError() first,
// then, unless a handler marked it handled, a message box over the model's window.
class RecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `window`: the widget message boxes stand over (the record model is its child).
    explicit RecordModel(QWidget *window);
    ~RecordModel() override;

    const QString &databaseName() const { return databaseName_; }
    void setDatabaseName(const QString &name) { databaseName_ = name; }
    const engine::RecordSource &recordSource() const { return recordSource_; }
    void setRecordSource(engine::RecordSource source) { recordSource_ = std::move(source); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    // Writes the pending edits (the bound boxes' included); false when refused (reported, edits kept).
    bool submit() override;
    // Drops the pending edits; the bound boxes show the row as stored.
    void revert() override;
    // The user's undo: drops every pending edit of the current row, the boxes' included; a new row
    // goes and the row before it is current again. Nothing is written.
    void undoEdits();

    // Positions: 0..recordCount()-1 the stored rows, recordCount() the new row.
    QVariant cellData(std::int64_t position, int column, int role) const;
    // A user's edit of one cell: moves there (or starts the new row) and stages the value. Reported.
    bool setCellData(std::int64_t position, int column, const QVariant &value, int role);
    int maxLength(int column) const;
    QString columnName(int column) const;

    // Writes changed bound fields, opens the file if needed, runs the record source again and makes its
    // first row, if any, current.
    void refresh();
    // Closing with the window: writes pending edits and releases the file. A refused write is reported
    // and keeps everything open, the user's values included: returns false.
    bool release(DataAction action = DataAction::Unload);

    bool isOpen() const { return dynaset_ != nullptr; }
    engine::Database *database() const { return db_.get(); }

    // The record source's columns, once open: an index by name (without regard to case; -1 if absent
    // or not open) and what the column is (the model must be open and the index valid).
    int columnIndex(const QString &name) const;
    const engine::ColumnInfo &columnInfo(int column) const;
    engine::ColumnKind columnKind(int column) const;
    // A stored row's value, read by position (the current row shows its staged edits). A row another
    // desk deleted shows no value.
    engine::Value value(std::int64_t position, int column) const;
    // The current row's value as the user has it, a bound box's unwritten change included; no value
    // without a current row or for an unknown column.
    engine::Value currentValue(int column) const;
    engine::Value currentValue(const QString &column) const { return currentValue(columnIndex(column)); }
    // That value as a bound text box shows it; empty for an unknown column.
    QString currentText(const QString &column) const;
    // The key of the base row the current stored row's `column` comes from, as listed (whatever was
    // typed over it); nullopt on a new row, with no current row, or for a column of no table.
    std::optional<std::int64_t> currentKey(const QString &column) const;
    // Throws kRecordDeleted when another desk deleted the current row since it was read.
    void requireCurrentRow() const;
    // Reads every key of the opening into memory (far positions then answer without a query each).
    void loadAllKeys() const;
    // Where the rows list the entry of these order values (the record source's order columns);
    // nullopt when they do not, or when nothing is open.
    std::optional<std::int64_t> positionOf(const std::vector<engine::Value> &entry) const;
    // Writes the pending edits of the current row (the bound boxes' included); throws when refused,
    // the edits kept.
    void writeEdits() {
        requireOpen();
        writePending();
    }
    std::int64_t recordCount() const;
    std::int64_t absolutePosition() const; // from 0; -1 when there is no current row or on a new row
    bool isNewRow() const;
    std::int64_t currentRow() const; // -1: none; recordCount() while a new row is current
    bool hasPendingEdits() const;
    // Edits staged in the record set, the bound boxes' unwritten changes not counted.
    bool hasStagedEdits() const;

    // Data actions, for screen code and the views. Each raises validating() first and repositioned() after.
    void moveTo(DataAction action, std::int64_t row = -1);
    void moveFirst() { moveTo(DataAction::MoveFirst); }
    void moveNext() { moveTo(DataAction::MoveNext); }
    void moveLast() { moveTo(DataAction::MoveLast); }
    void addNew();
    void deleteRows(std::vector<std::int64_t> rows);
    // An edit of the current row made outside its bound controls; staged until the next write.
    void setFieldValue(int column, const engine::Value &value);

    // Runs an action the user started and reports its engine error. Returns false on error.
    bool userAction(const std::function<void()> &action);

signals:
    void validating(toolkit::DataAction action); // before an action leaves, writes or closes the row
    void repositioned();                         // after an action, on the row now current
    // An action the user started failed; a handler that shows its own message sets `handled`.
    void dataError(int number, const QString &text, bool &handled);
    void currentRowChanged();    // another row (or none, or a new row) became current
    void currentValuesChanged(); // the current row's values changed (written, staged, or a new row stored)

private:
    friend class FieldMapper;
    void stage(int column, const engine::Value &value); // a typed text converts as a box's text
    void writePending();
    void dropPending();
    void afterMove();
    void requireOpen() const;
    // The current row as read, its staged edits included (what the bound boxes are filled with).
    engine::Value stagedValue(int column) const;
    bool onRow() const; // a stored row or a new row is current

    QWidget *window_;
    QString databaseName_ = QStringLiteral("bd1.mdb");
    engine::RecordSource recordSource_;
    engine::RecordSource openedSource_;
    std::shared_ptr<engine::Database> db_;
    std::unique_ptr<engine::Dynaset> dynaset_;
    BoundBoxes *mapper_ = nullptr; // the FieldMapper, a child of this model
    int rows_ = 0; // the stored rows the views were told of (a stored new row is told as inserted)
};

} // namespace toolkit
