#pragma once
#include <QPushButton>

namespace toolkit {

// A command button whose caption wraps onto more lines when the button is tall enough for them.
class CommandButton : public QPushButton {
    Q_OBJECT
public:
    CommandButton(const QString &caption, QWidget *container);

protected:
    void paintEvent(QPaintEvent *event) override;
};

}  // namespace toolkit
