#pragma once
#include <QPushButton>

namespace toolkit {

// A command button whose caption wraps onto more lines when the button is tall enough for them.
// Enter presses it while it has the focus; no button is a window's default, so Enter elsewhere does
// nothing.
class CommandButton : public QPushButton {
    Q_OBJECT
public:
    CommandButton(const QString &caption, QWidget *container);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace toolkit
