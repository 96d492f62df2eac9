/*
 * Turns a Buttons and Icon choice into a modal QMessageBox, shows its text as plain text so no
 * markup is interpreted, and maps the pressed Qt button back to an Answer. The first listed button
 * is the default and the last one is the escape.
 */
#include "toolkit/message_box.h"

#include <QMessageBox>
#include <utility>
#include <vector>

namespace toolkit {

namespace {

using Button = std::pair<QMessageBox::StandardButton, Answer>;

std::vector<Button> buttonsOf(Buttons buttons) {
    using B = QMessageBox;
    switch (buttons) {
    case Buttons::OkCancel:
        return {{B::Ok, Answer::Ok}, {B::Cancel, Answer::Cancel}};
    case Buttons::RetryCancel:
        return {{B::Retry, Answer::Retry}, {B::Cancel, Answer::Cancel}};
    case Buttons::Ok:
        break;
    }
    // Buttons::Ok, and any value not listed above, give the single Ok button.
    return {{B::Ok, Answer::Ok}};
}

QMessageBox::Icon qtIconOf(Icon icon) {
    switch (icon) {
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Exclamation:
        return QMessageBox::Warning;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

Answer firstAnswerOf(Buttons buttons) {
    return buttonsOf(buttons).front().second;
}

Answer showMessageBox(QWidget *parent, const Message &message) {
    QMessageBox box(qtIconOf(message.icon), message.title, message.text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    const std::vector<Button> buttons = buttonsOf(message.buttons);
    for (const auto &b : buttons)
        box.addButton(b.first);
    box.setDefaultButton(buttons.front().first);
    // With Escape mapped to the last button, closing the box also answers Cancel where there is
    // one.
    const QMessageBox::StandardButton escape = buttons.back().first; // Cancel, or the only button
    box.setEscapeButton(escape);
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    for (const auto &b : buttons)
        if (b.first == pressed)
            return b.second;
    // If the pressed button matches none listed, the answer is the last button's, the same as for
    // Escape.
    return buttons.back().second;
}

} // namespace toolkit
