#pragma once
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/record_source.h"
#include "engine/value.h"

namespace engine {
class Database;
class Dynaset;
}  // namespace engine

namespace toolkit {

class BoundControl;
class DataBar;

// What the data bar is about to do when it raises its Validate event.
enum class DataAction { Cancel, MoveFirst, MovePrevious, MoveNext, MoveLast, AddNew, Update, Delete, Find, Bookmark, Close, Unload };

// The data bar's record set as screen code reaches it. Every move goes through the bar, so bound
// fields are written first and the bar's events are raised.
class DataBarRecordset {
public:
    explicit DataBarRecordset(DataBar &bar) : bar_(bar) {}
    void addNew();
    void moveFirst();
    void movePrevious();
    void moveNext();
    void moveLast();
    std::int64_t absolutePosition() const;  // from 0; -1 when there is no current row or on a new row
    std::int64_t recordCount() const;
    bool isNewRow() const;

private:
    DataBar &bar_;
};

// The bound data control of a review screen: opens the database file (by the engine's location rule),
// runs its record source as a dynaset, holds the current record and writes changed bound fields back
// before every move, refresh and close.
//
// Calls made by screen code throw engine::EngineError to their caller. Actions the user starts on the
// bar or its grid run while no screen code does: their errors are raised as the Error event and, unless
// its handler sets Response to 0, shown by the bar itself.
class DataBar : public QWidget {
    Q_OBJECT
public:
    explicit DataBar(QWidget *parent = nullptr);
    ~DataBar() override;

    const QString &databaseName() const { return databaseName_; }
    void setDatabaseName(const QString &name) { databaseName_ = name; }
    const engine::RecordSource &recordSource() const { return recordSource_; }
    void setRecordSource(engine::RecordSource source) { recordSource_ = std::move(source); }
    QString caption() const;
    void setCaption(const QString &caption);

    // Binds a control to the column its DataField names; it is filled from the next current row on.
    void bind(BoundControl *control);

    // Writes changed bound fields, opens the file if needed, runs the record source again and makes its
    // first row, if any, current.
    void refresh();
    DataBarRecordset &recordset() { return recordset_; }

    // Closing with the window: writes changed bound fields and releases the file. A refused write is
    // raised as the Error event and keeps everything open, the user's values included: returns false.
    bool release(DataAction action = DataAction::Unload);

    bool isOpen() const { return dynaset_ != nullptr; }
    engine::Dynaset *dynaset() const { return dynaset_.get(); }
    std::int64_t currentRow() const;  // -1: none; recordCount() while a new row is current

    // Data actions, for screen code and for the grid. Each raises Validate first and Reposition after.
    void moveTo(DataAction action, std::int64_t row = -1);
    void addNew();
    void deleteRows(std::vector<std::int64_t> rows);
    // An edit of the current row made outside its bound controls (the grid); staged until the next write.
    void setFieldValue(int column, const engine::Value &value);
    // Makes the pending edit of a bound control's column match the control: what it shows when the user
    // changed it (no edit when that equals the row's value), else none. The control is left as it is.
    void restage(BoundControl *control);

    // Runs an action the user started: an engine error becomes the Error event. Returns false on error.
    bool userAction(const std::function<void()> &action);

    // Events, set by the screen that owns the bar.
    std::function<void(DataAction &action, bool &save)> Validate;
    std::function<void()> Reposition;
    std::function<void(int DataErr, const QString &errorText, int &Response)> Error;

signals:
    void rowsReset();        // the record source ran again (or rows were deleted): count and values changed
    void currentChanged();   // another row (or none, or a new row) became current
    void valuesChanged();    // the current row's values changed (written, staged, or a new row stored)

private:
    bool anyBoundChanged() const;
    void stage(int column, const engine::Value &value);  // a typed text converts as a box's text
    // Raises Validate; returns false when the handler cancelled. `save` tells whether to write.
    bool validate(DataAction action, bool &save);
    void writeBoundFields();
    void discardBoundChanges();
    void resolveBindings();
    void fillBoundControls(int onlyColumn = -1);
    void repositioned();

    QString databaseName_ = QStringLiteral("bd1.mdb");
    engine::RecordSource recordSource_;
    engine::RecordSource openedSource_;
    std::shared_ptr<engine::Database> db_;
    std::unique_ptr<engine::Dynaset> dynaset_;
    struct Binding {
        BoundControl *control;
        QPointer<QWidget> widget;  // the control dies with the window, possibly before the bar
        int column = -1;
    };
    std::vector<Binding> bindings_;
    DataBarRecordset recordset_{*this};
    QToolButton *first_;
    QToolButton *previous_;
    QToolButton *next_;
    QToolButton *last_;
    QLabel *caption_;
};

}  // namespace toolkit
