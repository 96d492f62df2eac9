#include "toolkit/option_button.h"

namespace toolkit {

OptionButton::OptionButton(const QString &caption, QWidget *container) : QRadioButton(caption, container) {
    setAutoExclusive(true);
    // Qt calls nextCheckState() only for a click (user or access key) that changes the state; the
    // click signal follows it. That pair is what makes a click "selected by the user".
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!becameSelected_) return;
        becameSelected_ = false;
        emit clickedByUser();
    });
}

void OptionButton::nextCheckState() {
    QRadioButton::nextCheckState();
    becameSelected_ = isChecked();
}

void OptionButton::setValue(bool selected) {
    if (isChecked() == selected) return;
    if (selected) {
        setChecked(true);
        return;
    }
    setAutoExclusive(false);
    setChecked(false);
    setAutoExclusive(true);
}

}  // namespace toolkit
