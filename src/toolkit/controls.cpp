/*
 * Builds windows and controls from design rectangles: each helper creates a child of its
 * container, sets it up and places it at absolute coordinates, with no layouts. designWindow comes
 * first, setting flags, caption and font, and returns the widget controls go into, which for a
 * captionless window is an inner client widget. The rest adjust controls already made or give the
 * design's fonts.
 */
#include "toolkit/controls.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

#include "toolkit/accessibility.h"
#include "toolkit/command_button.h"
#include "toolkit/option_button.h"

namespace toolkit {

QWidget *designWindow(QWidget *window, const QString &caption, const QRect &clientArea, Border border) {
    Qt::WindowFlags flags = Qt::Window;
    // CustomizeWindowHint makes the listed hints the only ones, so these two styles get a title
    // bar with a close button and no minimize or maximize; Sizable keeps the platform's usual
    // decorations.
    switch (border) {
    case Border::Sizable:
        break;
    case Border::SizableNoMinMax:
    case Border::FixedDialog:
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint;
        break;
    case Border::NoCaption:
        // No system frame at all: the raised edge is drawn by the QFrame below instead.
        flags = Qt::Tool | Qt::FramelessWindowHint;
        break;
    }
    window->setWindowFlags(flags);
    window->setWindowTitle(caption);
    window->setFont(defaultFormFont());
    // setGeometry places the client area (the frame lies around it), as the designs give it.
    if (border != Border::NoCaption) {
        window->setGeometry(clientArea);
        if (border == Border::FixedDialog)
            window->setFixedSize(clientArea.size());
        return window;
    }
    // The raised dialog edge around the client area: a two-pixel window panel and a line of face colour.
    const QRect outer =
        clientArea.adjusted(-kDialogBorderPx, -kDialogBorderPx, kDialogBorderPx, kDialogBorderPx);
    window->setGeometry(outer);
    window->setFixedSize(outer.size());
    auto *edge = new QFrame(window);
    edge->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    edge->setGeometry(0, 0, outer.width(), outer.height());
    // Created after the edge, so it is stacked above it and the edge shows only in the border
    // strip.
    auto *client = new QWidget(window);
    client->setGeometry(kDialogBorderPx, kDialogBorderPx, clientArea.width(), clientArea.height());
    return client;
}

QLabel *label(QWidget *container, const QString &caption, const QRect &rect) {
    auto *l = new QLabel(container);
    // Plain text, so a caption with markup-like characters shows as typed.
    l->setTextFormat(Qt::PlainText);
    l->setText(caption);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    l->setGeometry(rect);
    return l;
}

QLineEdit *textBox(QWidget *container, const QRect &rect) {
    auto *t = new QLineEdit(container);
    t->setGeometry(rect);
    return t;
}

QPushButton *commandButton(QWidget *container, const QString &caption, const QRect &rect) {
    auto *b = new CommandButton(caption, container);
    // Neither default nor cancel: Enter and Escape press nothing of their own accord.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setGeometry(rect);
    return b;
}

OptionButton *optionButton(QWidget *container, const QString &caption, const QRect &rect) {
    auto *o = new OptionButton(caption, container);
    o->setGeometry(rect);
    return o;
}

QGroupBox *frame(QWidget *container, const QString &caption, const QRect &rect) {
    auto *f = new QGroupBox(caption, container);
    f->setGeometry(rect);
    return f;
}

QFrame *plainFrame(QWidget *container, const QRect &rect) {
    auto *f = new QFrame(container);
    f->setFrameStyle(QFrame::Box | QFrame::Sunken);
    f->setGeometry(rect);
    return f;
}

QCheckBox *checkBox(QWidget *container, const QString &caption, const QRect &rect) {
    // The toolkit's factory is installed before the box exists, so it is in place whenever the
    // box's accessible interface is asked for.
    installAccessibility();
    auto *c = new QCheckBox(caption, container);
    c->setGeometry(rect);
    return c;
}

QLabel *image(QWidget *container, const QPixmap &picture, const QRect &rect) {
    auto *i = new QLabel(container);
    i->setPixmap(picture);
    i->setScaledContents(true);
    i->setGeometry(rect);
    return i;
}

void setBoxed(QLabel *l) {
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setLineWidth(1);
    // Auto-fill paints the palette's Window colour, set to white below, behind the text; without
    // it the label shows its parent's background.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Qt::white);
    l->setPalette(p);
}

void sizeToText(QLabel *l) {
    const QRect before = l->geometry();
    // Wrapping goes off first, so adjustSize fits the whole text on one line instead of wrapping
    // it to the old width.
    l->setWordWrap(false);
    l->adjustSize();
    // A right-aligned label keeps its right edge, so a longer text grows into the room on its left
    // instead of running past its container.
    if (l->alignment() & Qt::AlignRight)
        l->move(before.x() + before.width() - l->width(), before.y());
    else
        l->move(before.topLeft());
}

void setPasswordChar(QLineEdit *box) {
    box->setEchoMode(QLineEdit::Password);
    // Qt's own mask is a bullet; the design asks for "*" (42).
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

QFont designFont(const QString &family, double points, bool bold) {
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// designWindow sets this on each window, so every control in it inherits 8-point Arial unless
// given another font.
QFont defaultFormFont() {
    return designFont(QStringLiteral("Arial"), 8);
}

} // namespace toolkit
