#pragma once
#include <QRadioButton>

namespace toolkit {

// An option button. Buttons directly in the same container exclude each other (Qt's own auto-exclusive
// grouping would also take in the buttons of frames nested in that container, so it is not used).
// clickedByUser() is raised only when the user selects it (mouse, keyboard, access key); clicking it
// when already selected, or changing its value or enabled state by code, raises nothing.
class OptionButton : public QRadioButton {
    Q_OBJECT
public:
    OptionButton(const QString &caption, QWidget *container);

    bool value() const { return isChecked(); }
    // Sets or clears the selection by code, without raising clickedByUser(). Selecting deselects the
    // others of its container; clearing may leave the group with none selected.
    void setValue(bool selected);

    // Its group, the options directly in its container, in tab order.
    QList<OptionButton *> group() const;
    // Where Tab enters the group (one stop for the whole group): the selected option, or the first
    // enabled one when none is; nullptr when no option of the group can take the focus.
    OptionButton *groupTabStop() const;

signals:
    void clickedByUser();

protected:
    void nextCheckState() override;
    // The arrow keys select the next or previous enabled option of the group, as a click on it would.
    void keyPressEvent(QKeyEvent *event) override;
    // The whole control takes the click, and its caption wraps like a label's.
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    void select();
    bool becameSelected_ = false;
};

} // namespace toolkit
