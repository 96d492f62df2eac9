#pragma once
#include <QObject>
#include <QPointer>
#include <optional>
#include <vector>

#include "engine/value.h"
#include "toolkit/record_model.h"

namespace toolkit {

class BoundControl;

// Binds controls to columns of a record model by their data fields: fills them whenever a row becomes
// current or its values change, and hands their changes to the model as pending edits when it writes.
// A control's change stays in the control until then (its DataChanged mark). Escape in a changed
// control puts back its value as read; Escape in an unchanged one drops every pending edit of the row.
class FieldMapper : public QObject, private BoundBoxes {
    Q_OBJECT
public:
    explicit FieldMapper(RecordModel *model);
    ~FieldMapper() override;

    // Binds a control to the column its data field names; filled from the next current row on.
    void bind(BoundControl *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool hasChanges() const override;
    std::optional<engine::Value> changedValue(int column) const override;
    void stageChanges() override;
    void markWritten() override;
    void resolveColumns() override;
    void fill(int onlyColumn = -1) override;
    void clear() override;

    struct Binding {
        BoundControl *control;
        QPointer<QWidget> widget; // the control dies with the window, possibly before the mapper
        int column = -1;
    };
    RecordModel *model_;
    std::vector<Binding> bindings_;
};

} // namespace toolkit
