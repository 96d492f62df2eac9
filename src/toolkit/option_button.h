#pragma once
#include <QRadioButton>

namespace toolkit {

// An option button. Buttons with the same container exclude each other. clickedByUser() is raised only
// when the user selects it (mouse, keyboard, access key); selecting it when already selected, or
// changing its value or enabled state by code, raises nothing.
class OptionButton : public QRadioButton {
    Q_OBJECT
public:
    OptionButton(const QString &caption, QWidget *container);

    bool value() const { return isChecked(); }
    // Sets or clears the selection by code, without raising clickedByUser(). Clearing works even for
    // the selected button of its group (Qt alone refuses to leave an exclusive group empty).
    void setValue(bool selected);

signals:
    void clickedByUser();

protected:
    void nextCheckState() override;

private:
    bool becameSelected_ = false;
};

}  // namespace toolkit
