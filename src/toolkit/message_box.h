#pragma once
#include <QString>

class QWidget;

namespace toolkit {

// The buttons a message box offers; the first is the default (what Enter picks).
enum class Buttons { Ok, OkCancel, RetryCancel };
enum class Icon { None, Critical, Exclamation, Information };
enum class Answer { Ok, Cancel, Retry };

// A message as the user sees it: the title is the one actually shown.
struct Message {
    QString text;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    QString title;
};

// A real modal message box over `parent` (centred on it; none: the screen); returns the button pressed.
// Escape and the close box answer Cancel where there is one, else the only button.
Answer showMessageBox(QWidget *parent, const Message &message);
// The answer of a box's first button.
Answer firstAnswerOf(Buttons buttons);

} // namespace toolkit
