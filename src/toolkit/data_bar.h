#pragma once
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include "toolkit/record_model.h"

namespace toolkit {

// The data bar: first, previous, next and last buttons around a caption, moving a record model's
// current row. It holds no data of its own; the screen sets its caption.
class DataBar : public QWidget {
    Q_OBJECT
public:
    explicit DataBar(QWidget *parent = nullptr);

    void setModel(RecordModel *model) { model_ = model; }
    RecordModel *model() const { return model_; }
    QString caption() const;
    void setCaption(const QString &caption);

private:
    QPointer<RecordModel> model_;
    QToolButton *first_;
    QToolButton *previous_;
    QToolButton *next_;
    QToolButton *last_;
    QLabel *caption_;
};

} // namespace toolkit
