#include "toolkit/option_button.h"

#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "toolkit/accessibility.h"
#include "toolkit/caption_painting.h"

namespace toolkit {

OptionButton::OptionButton(const QString &caption, QWidget *container) : QRadioButton(caption, container) {
    setAutoExclusive(false);
    installAccessibility(); // a screen reader's toggle selects it as a click would
    // Qt calls nextCheckState() only for a click (user or access key); the click signal follows it.
    // That pair is what makes a click "selected by the user".
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!becameSelected_)
            return;
        becameSelected_ = false;
        emit clickedByUser();
    });
}

void OptionButton::nextCheckState() {
    if (isChecked())
        return; // a selected option stays selected when clicked again
    select();
    becameSelected_ = true;
}

void OptionButton::select() {
    if (QWidget *container = parentWidget()) {
        for (OptionButton *other : container->findChildren<OptionButton *>(Qt::FindDirectChildrenOnly))
            if (other != this)
                other->setChecked(false);
    }
    setChecked(true);
}

namespace {
bool canTakeFocus(const OptionButton *option) {
    return option->isEnabled() && option->isVisibleTo(option->window());
}
} // namespace

QList<OptionButton *> OptionButton::group() const {
    QWidget *container = parentWidget();
    if (!container)
        return {const_cast<OptionButton *>(this)};
    // The window's focus chain runs through all its widgets in tab order.
    QList<OptionButton *> members;
    QWidget *top = window();
    for (QWidget *w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain())
        if (auto *option = qobject_cast<OptionButton *>(w); option && option->parentWidget() == container)
            members << option;
    return members;
}

OptionButton *OptionButton::groupTabStop() const {
    OptionButton *firstEnabled = nullptr;
    for (OptionButton *option : group()) {
        if (!canTakeFocus(option))
            continue;
        if (option->isChecked())
            return option;
        if (!firstEnabled)
            firstEnabled = option;
    }
    return firstEnabled;
}

void OptionButton::keyPressEvent(QKeyEvent *event) {
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        step = 1;
        break;
    default:
        QRadioButton::keyPressEvent(event);
        return;
    }
    // Round the group, past disabled options; the focus moves first, then the click runs, as under
    // the mouse. The arrows never leave the group.
    const QList<OptionButton *> members = group();
    const qsizetype count = members.size();
    const qsizetype here = members.indexOf(this);
    for (qsizetype i = 1; here >= 0 && i < count; ++i) {
        OptionButton *option = members[((here + step * i) % count + count) % count];
        if (!canTakeFocus(option))
            continue;
        option->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        option->click();
        break;
    }
    event->accept();
}

bool OptionButton::hitButton(const QPoint &pos) const {
    return rect().contains(pos);
}

void OptionButton::paintEvent(QPaintEvent *) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QRect indicator = style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, this);
    QStyleOptionButton ind = opt;
    ind.rect = indicator;
    p.drawPrimitive(QStyle::PE_IndicatorRadioButton, ind);
    // A narrow gap after the indicator: the designed widths were made for narrower fonts, and
    // two more pixels keep captions such as "Compra, venta y alquiler" on the two lines they fit.
    constexpr int gap = 2;
    const QRect textRect(indicator.right() + gap, 0, width() - indicator.right() - gap, height());
    drawCaption(p, this, textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()
                         ->itemTextRect(fontMetrics(), textRect,
                                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, true, text())
                         .adjusted(-1, 0, 1, 0);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

void OptionButton::setValue(bool selected) {
    if (selected)
        select();
    else
        setChecked(false);
}

} // namespace toolkit
