#pragma once
#include <QCheckBox>
#include <QLineEdit>
#include <QString>

#include "engine/value.h"

namespace toolkit {

// A control bound to one column of a data bar's record source (its data field). The data bar fills it
// when a row becomes current; any change after that, typed or by code, marks it changed (DataChanged),
// and the data bar writes changed controls back before it moves, refreshes or closes.
class BoundControl {
public:
    virtual ~BoundControl() = default;
    const QString &dataField() const { return dataField_; }
    void setDataField(const QString &column) { dataField_ = column; }
    bool dataChanged() const { return dataChanged_; }
    void setDataChanged(bool changed) { dataChanged_ = changed; }

    // Shows `value` without marking the control changed.
    void fill(const engine::Value &value, engine::ColumnKind kind);
    // Shows again the value it was last filled with, as read: the user's change is undone.
    void restore() { fill(read_, kind_); }
    // What the control's current content stores.
    virtual engine::Value storedValue() const = 0;
    virtual QWidget *widget() = 0;

protected:
    virtual void display(const engine::Value &value) = 0;
    engine::ColumnKind kind_ = engine::ColumnKind::Text;
    bool filling_ = false;
    bool dataChanged_ = false;

private:
    QString dataField_;
    engine::Value read_;
};

// Bound text box: numbers and text as typed, dates in the system's short date format.
class BoundTextBox : public QLineEdit, public BoundControl {
    Q_OBJECT
public:
    explicit BoundTextBox(QWidget *parent = nullptr);
    engine::Value storedValue() const override;
    QWidget *widget() override { return this; }

protected:
    void display(const engine::Value &value) override;
};

// Bound check box for yes/no columns: ticked is yes (stored as 1), clear is no (0).
class BoundCheckBox : public QCheckBox, public BoundControl {
    Q_OBJECT
public:
    explicit BoundCheckBox(QWidget *parent = nullptr);
    engine::Value storedValue() const override;
    QWidget *widget() override { return this; }

protected:
    void display(const engine::Value &value) override;
};

} // namespace toolkit
