/*
 * Builds the data bar as four fixed-width navigation buttons around a sunken caption that takes
 * the remaining width. Each press turns into a move of the record model's current row, passed
 * through the model's userAction. The bar reads the model only when a button is pressed, so
 * setModel may come before or after construction.
 */
#include "toolkit/data_bar.h"

#include <QHBoxLayout>

#include "toolkit/accessibility.h"
#include "toolkit/record_model.h"

namespace toolkit {

namespace {
QToolButton *navigationButton(QWidget *parent, const QString &glyph, const QString &name) {
    installAccessibility(); // a screen reader's press returns before a message box the move may show
    auto *button = new QToolButton(parent);
    button->setText(glyph);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(false);
    // Pressing a button leaves keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    // Fixed width, but as tall as the bar.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return button;
}
} // namespace

DataBar::DataBar(QWidget *parent) : QWidget(parent) {
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    first_ = navigationButton(this, QStringLiteral("|◀"), QStringLiteral("Primero"));
    previous_ = navigationButton(this, QStringLiteral("◀"), QStringLiteral("Anterior"));
    next_ = navigationButton(this, QStringLiteral("▶"), QStringLiteral("Siguiente"));
    last_ = navigationButton(this, QStringLiteral("▶|"), QStringLiteral("Último"));
    caption_ = new QLabel(QStringLiteral(" "), this);
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setFrameShape(QFrame::StyledPanel);
    caption_->setFrameShadow(QFrame::Sunken);
    layout->addWidget(first_);
    layout->addWidget(previous_);
    // Stretch factor 1: the caption takes all the width the fixed-size buttons leave.
    layout->addWidget(caption_, 1);
    layout->addWidget(next_);
    layout->addWidget(last_);

    const auto navigate = [this](QToolButton *button, DataAction action) {
        connect(button, &QToolButton::clicked, this, [this, action] {
            // model_ is a QPointer, so with no model set, or after it is destroyed, a press does
            // nothing; it is read at click time, not bound when connected.
            if (model_)
                model_->userAction([this, action] { model_->moveTo(action); });
        });
    };
    navigate(first_, DataAction::MoveFirst);
    navigate(previous_, DataAction::MovePrevious);
    navigate(next_, DataAction::MoveNext);
    navigate(last_, DataAction::MoveLast);
}

QString DataBar::caption() const {
    return caption_->text();
}
void DataBar::setCaption(const QString &caption) {
    caption_->setText(caption);
}

} // namespace toolkit
