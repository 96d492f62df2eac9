#pragma once
#include <QString>

namespace toolkit {

// A real modal message box for a style (buttons in bits 0-2, icon in 16..64); returns the answer code.
int showMessageBox(const QString &text, int style, const QString &title);
// The answer of a box's first button (what Enter picks).
int firstButtonOf(int style);

}  // namespace toolkit
