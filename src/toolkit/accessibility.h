#pragma once
#include <QString>

class QLabel;
class QWidget;

namespace toolkit {

// A caption as it reads aloud: "&" access-key marks dropped ("&&" stays one "&").
QString withoutAccessKeys(const QString &caption);

// The label that names a box: it becomes the box's buddy (the screen reader's "labelled by") and its
// caption, without access-key marks and the trailing colon, the box's accessible name.
void nameBy(QLabel *label, QWidget *box);

// Makes the accessibility actions of option buttons, check boxes and the data bar's buttons do what a
// user's click does, once control is back in the event loop (Qt's own toggle action only flips the
// state, and a flip raises no click). Idempotent; the controls' constructors call it.
void installAccessibility();

} // namespace toolkit
