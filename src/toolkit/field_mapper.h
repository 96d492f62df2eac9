#pragma once
#include <QObject>
#include <QPointer>
#include <optional>
#include <vector>

#include "engine/value.h"

namespace toolkit {

class BoundControl;
class RecordModel;

// Binds controls to columns of a record model by their data fields: fills them whenever a row becomes
// current or its values change, and hands their changes to the model as pending edits when it writes.
// A control's change stays in the control until then (its DataChanged mark). Escape in a changed
// control puts back its value as read; Escape in an unchanged one drops every pending edit of the row.
class FieldMapper : public QObject {
    Q_OBJECT
public:
    explicit FieldMapper(RecordModel *model);
    ~FieldMapper() override;

    // Binds a control to the column its data field names; filled from the next current row on.
    void bind(BoundControl *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class RecordModel;
    bool hasChanges() const;
    // A changed control's value for `column`, as it would be staged; nullopt when none changed it.
    std::optional<engine::Value> changedValue(int column) const;
    void stageChanges(); // changed controls into the model's pending edits
    void markWritten();
    void resolveColumns(); // throws when a data field names no column of the record source
    void fill(int onlyColumn = -1);
    void clear();

    struct Binding {
        BoundControl *control;
        QPointer<QWidget> widget; // the control dies with the window, possibly before the mapper
        int column = -1;
    };
    RecordModel *model_;
    std::vector<Binding> bindings_;
};

} // namespace toolkit
