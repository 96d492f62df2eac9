#pragma once
#include <QRect>
#include <QString>

class QPainter;
class QWidget;

namespace toolkit {

// Draws a control's caption wrapped at word boundaries inside `rect`, the
// access key underlined, greyed when the control is disabled. Captions of command and option buttons
// are designed for that: a two-line button is simply a taller one.
void drawCaption(QPainter &painter, const QWidget *control, const QRect &rect, Qt::Alignment alignment,
                 const QString &caption);

} // namespace toolkit
