/*
 * A label laid over a grid's top right corner that tells the user another desk changed the queue;
 * it never takes the focus, announces itself to accessibility tools when it shows, and emits
 * `clicked` on a left click.
 */
#include "review/news_note.h"

#include <QAccessible>
#include <QMouseEvent>
#include <algorithm>

namespace review {

NewsNote::NewsNote(QWidget *window)
    : QLabel(QStringLiteral("La cola ha cambiado en otro puesto — F5 para actualizar"), window) {
    setObjectName(QStringLiteral("newsNote"));
    setAccessibleName(QStringLiteral("La cola ha cambiado en otro puesto"));
    setAccessibleDescription(QStringLiteral(
        "Otro puesto ha cambiado esta cola. Pulse F5 o haga clic en el aviso para actualizar la "
        "lista; los cambios sin guardar se guardan antes."));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setMargin(3);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus); // the user's typing stays where it is
    hide();
}

void NewsNote::open(const QRect &grid) {
    place(grid);
    // It is placed on every call so it follows the grid, but the alert is raised only when the
    // note first shows.
    if (isVisible())
        return;
    show();
    raise();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void NewsNote::place(const QRect &grid) {
    const QWidget *window = parentWidget();
    const int right = std::min(grid.right(), window->width() - 1);
    // The width is the text's own width, clipped to the visible part of the grid.
    const int width = std::min(sizeHint().width(), right - std::max(grid.left(), 0) + 1);
    setGeometry(right - width + 1, std::max(grid.top(), 0), width, sizeHint().height());
}

void NewsNote::mouseReleaseEvent(QMouseEvent *event) {
    // Only a left button released inside the note counts, so pressing and dragging off cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

} // namespace review
