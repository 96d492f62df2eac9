#include "toolkit/command_button.h"

#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "toolkit/caption_painting.h"

namespace toolkit {

CommandButton::CommandButton(const QString &caption, QWidget *container) : QPushButton(caption, container) {}

void CommandButton::paintEvent(QPaintEvent *) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString caption = opt.text;
    opt.text.clear(); // the bevel and focus frame from the style, the caption wrapped by us
    p.drawControl(QStyle::CE_PushButton, opt);
    const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, this) / 2;
    QRect textRect = rect().adjusted(margin, 1, -margin, -1);
    if (isDown())
        textRect.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &opt, this),
                           style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &opt, this));
    drawCaption(p, this, textRect, Qt::AlignCenter, caption);
}

void CommandButton::keyPressEvent(QKeyEvent *event) {
    // Qt presses on Enter only auto-default buttons, which also draw as the default while focused.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier)) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace toolkit
