#include "toolkit/message_box.h"

#include <QMessageBox>
#include <utility>
#include <vector>

#include "toolkit/runtime.h"

namespace toolkit {

namespace {

using Button = std::pair<QMessageBox::StandardButton, int>;

std::vector<Button> buttonsOf(int style) {
    using B = QMessageBox;
    switch (style & 7) {
    case 1: return {{B::Ok, vbOK}, {B::Cancel, vbCancel}};
    case 2: return {{B::Abort, vbAbort}, {B::Retry, vbRetry}, {B::Ignore, vbIgnore}};
    case 3: return {{B::Yes, vbYes}, {B::No, vbNo}, {B::Cancel, vbCancel}};
    case 4: return {{B::Yes, vbYes}, {B::No, vbNo}};
    case 5: return {{B::Retry, vbRetry}, {B::Cancel, vbCancel}};
    default: return {{B::Ok, vbOK}};
    }
}

QMessageBox::Icon iconOf(int style) {
    switch (style & 0x70) {
    case vbCritical: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case vbExclamation: return QMessageBox::Warning;
    case vbInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

}  // namespace

int firstButtonOf(int style) { return buttonsOf(style).front().second; }

int showMessageBox(const QString &text, int style, const QString &title) {
    QMessageBox box(iconOf(style), title, text);
    box.setTextFormat(Qt::PlainText);
    const std::vector<Button> buttons = buttonsOf(style);
    for (const auto &b : buttons) box.addButton(b.first);
    box.setDefaultButton(buttons.front().first);
    // Escape and the close box answer Cancel where there is one, else the only button.
    QMessageBox::StandardButton escape = buttons.size() == 1 ? buttons.front().first : QMessageBox::NoButton;
    for (const auto &b : buttons)
        if (b.second == vbCancel) escape = b.first;
    if (escape != QMessageBox::NoButton) box.setEscapeButton(escape);
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    for (const auto &b : buttons)
        if (b.first == pressed) return b.second;
    for (const auto &b : buttons)
        if (b.first == escape) return b.second;
    return buttons.front().second;
}

}  // namespace toolkit
