/*
 * Draws a caption through the control's own style and palette; the caller's alignment gains word
 * wrap and an underlined access key, and disabled controls draw greyed.
 */
#include "toolkit/caption_painting.h"

#include <QPainter>
#include <QStyle>
#include <QWidget>

namespace toolkit {

void drawCaption(QPainter &painter, const QWidget *control, const QRect &rect, Qt::Alignment alignment,
                 const QString &caption) {
    const int flags = int(alignment) | Qt::TextWordWrap | Qt::TextShowMnemonic;
    control->style()->drawItemText(&painter, rect, flags, control->palette(), control->isEnabled(), caption,
                                   QPalette::ButtonText);
}

} // namespace toolkit
