/*
 * A find bar laid over a review screen's grid that drives an `EntryFinder`. Typing starts a find
 * after a pause, the arrows and keys start explicit finds, and each outcome the finder emits
 * becomes a short status word. Opening remembers where the focus was, and dismissing stops any
 * find and gives the focus back.
 */
#include "review/find_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace review {

namespace {

constexpr int kBarWidth = 360; // pixels: room for the text, both arrows and "no encontrado"

QToolButton *toolButton(QWidget *parent, const QString &name, const QString &tip) {
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus); // the keys act from the text box
    return button;
}

} // namespace

FindBar::FindBar(EntryFinder *finder, QWidget *window) : QFrame(window), finder_(finder) {
    setObjectName(QStringLiteral("findBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 2, 2);
    layout->setSpacing(3);
    auto *caption = new QLabel(QStringLiteral("Buscar:"), this);
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("findText"));
    text_->setAccessibleName(QStringLiteral("Buscar"));
    caption->setBuddy(text_);
    previous_ = toolButton(this, QStringLiteral("findPrevious"), QStringLiteral("Anterior (Mayús+F3)"));
    previous_->setArrowType(Qt::UpArrow);
    next_ = toolButton(this, QStringLiteral("findNext"), QStringLiteral("Siguiente (F3)"));
    next_->setArrowType(Qt::DownArrow);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("findStatus"));
    // Sized for the longest status text, so the layout does not shift as the status changes.
    status_->setMinimumWidth(status_->fontMetrics().horizontalAdvance(QStringLiteral("desde el principio")) +
                             4);
    close_ = toolButton(this, QStringLiteral("findClose"), QStringLiteral("Cerrar la búsqueda (Esc)"));
    close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    layout->addWidget(caption);
    layout->addWidget(text_, 1);
    layout->addWidget(previous_);
    layout->addWidget(next_);
    layout->addWidget(status_);
    layout->addWidget(close_);
    // Escape and Enter are read in `eventFilter` from the text box.
    text_->installEventFilter(this);

    // Each edit restarts the timer, so the find runs 300 ms after the last keystroke, with
    // `fromCurrent` set so that the current entry stays while it still matches.
    typing_.setSingleShot(true);
    typing_.setInterval(300);
    connect(&typing_, &QTimer::timeout, this, [this] { find(FindDirection::Next, true); });
    connect(text_, &QLineEdit::textEdited, this, [this](const QString &text) {
        status_->clear();
        // Clearing the text stops both the pending typed find and any running one.
        if (text.isEmpty()) {
            typing_.stop();
            finder_->stop();
        } else {
            typing_.start();
        }
    });
    connect(previous_, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(next_, &QToolButton::clicked, this, &FindBar::findNext);
    connect(close_, &QToolButton::clicked, this, &FindBar::dismiss);
    connect(finder_, &EntryFinder::started, this, [this] { status_->setText(QStringLiteral("buscando…")); });
    connect(finder_, &EntryFinder::finished, this, &FindBar::report);
    hide();
}

void FindBar::open(const QRect &grid) {
    // The focus is remembered only on a first opening, and never when it is inside the bar, so
    // reopening a visible bar keeps the original target.
    if (!isVisible()) {
        QWidget *focus = QApplication::focusWidget();
        returnFocus_ = focus && !isAncestorOf(focus) ? focus : nullptr;
    }
    place(grid);
    QFrame::show();
    raise();
    text_->setFocus(Qt::ShortcutFocusReason);
    text_->selectAll();
}

// Example: a window 800 wide and 600 high with a grid from (0,100) to (799,699): right = 799,
// width = min(360, 800) = 360, bottom = 599, and a bar 30 high lands at (440, 570).
void FindBar::place(const QRect &grid) {
    const QWidget *window = parentWidget();
    const int right = std::min(grid.right(), window->width() - 1);
    const int width = std::min(kBarWidth, right - std::max(grid.left(), 0) + 1);
    const int height = sizeHint().height();
    const int bottom = std::min(grid.bottom(), window->height() - 1);
    setGeometry(right - width + 1, bottom - height + 1, width, height);
}

void FindBar::findNext() {
    find(FindDirection::Next, false);
}

void FindBar::findPrevious() {
    find(FindDirection::Previous, false);
}

void FindBar::find(FindDirection direction, bool fromCurrent) {
    // An explicit find cancels a typed find that is still waiting, so the two never both run.
    typing_.stop();
    // Kept for `report`, which words a wrapped result by direction.
    lastDirection_ = direction;
    finder_->find(text_->text(), direction, fromCurrent);
}

void FindBar::dismiss() {
    typing_.stop();
    finder_->stop();
    hide();
    // `returnFocus_` becomes null if that widget was deleted while the bar was open.
    if (returnFocus_)
        returnFocus_->setFocus(Qt::OtherFocusReason);
}

QString FindBar::status() const {
    return status_->text();
}

void FindBar::report(FindOutcome outcome) {
    switch (outcome) {
    case FindOutcome::Found:
    // Found needs no word, and Failed leaves the status empty too.
    case FindOutcome::Failed:
        status_->clear();
        break;
    case FindOutcome::FoundWrapped:
        status_->setText(lastDirection_ == FindDirection::Next ? QStringLiteral("desde el principio")
                                                               : QStringLiteral("desde el final"));
        break;
    case FindOutcome::NotFound:
        status_->setText(QStringLiteral("no encontrado"));
        break;
    case FindOutcome::Stopped:
        status_->setText(QStringLiteral("detenido"));
        break;
    }
}

bool FindBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched != text_ || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape) {
        // The first Escape stops a running find; a second one, with nothing running, closes the
        // bar.
        if (finder_->running())
            finder_->stop();
        else
            dismiss();
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Shift+Enter searches backwards. Both keys are consumed, so the text box never sees them.
        if (key->modifiers() & Qt::ShiftModifier)
            findPrevious();
        else
            findNext();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace review
