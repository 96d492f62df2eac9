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

signals:
    void clickedByUser();

protected:
    void nextCheckState() override;
    // The whole control takes the click, and its caption wraps like a label's.
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    void select();
    bool becameSelected_ = false;
};

}  // namespace toolkit
