#pragma once
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

#include "toolkit/twips.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace toolkit {

class OptionButton;

// Borders of a form's window.
enum class Border {
    Sizable,         // title bar, minimise, maximise and close boxes, resizable
    SizableNoMinMax, // title bar and close box only, resizable
    FixedDialog,     // title bar and close box, fixed size
    NoCaption,       // fixed dialog border but no title bar, no boxes, fixed size, not in the task bar
};

// Caption, border and client area of a form's window; `clientArea` is on the screen (use rectTw).
// Returns the widget that is the client area, where the design's controls go: the window itself, or
// for NoCaption a widget inside the border that this window draws (a window manager draws none for a
// window without a title bar).
QWidget *designWindow(QWidget *window, const QString &caption, const QRect &clientArea, Border border);
// The width of a fixed dialog border, in pixels.
constexpr int kDialogBorderPx = 3;

// The controls of a design, each at its rectangle inside its container (use rectTw). A "&" in a
// caption marks the access key.
QLabel *label(QWidget *container, const QString &caption, const QRect &rect);
QLineEdit *textBox(QWidget *container, const QRect &rect);
QPushButton *commandButton(QWidget *container, const QString &caption, const QRect &rect);
OptionButton *optionButton(QWidget *container, const QString &caption, const QRect &rect);
QGroupBox *frame(QWidget *container, const QString &caption, const QRect &rect);
// A frame with no caption: the design's etched box, drawn as lines. (A group box draws its frame by
// stretching a pixmap, which over a frame as large as the splash starts image-scaling threads.)
QFrame *plainFrame(QWidget *container, const QRect &rect);
QCheckBox *checkBox(QWidget *container, const QString &caption, const QRect &rect);
// An image: the picture stretched to the box.
QLabel *image(QWidget *container, const QPixmap &picture, const QRect &rect);

// Label looks and behaviour.
void setBoxed(QLabel *label); // white background, single border
// Takes the size of its text, keeping its left and top (its right and top when right-aligned).
void sizeToText(QLabel *label);
// Text box that shows "*" for each character.
void setPasswordChar(QLineEdit *box);

// A font of the design, e.g. designFont("Arial", 8.25, false). Arial resolves to a metric-compatible
// sans (Liberation Sans) where Arial itself is not installed.
QFont designFont(const QString &family, double points, bool bold = false);
// The font of every window that names none: a small sans.
QFont defaultFormFont();

} // namespace toolkit
