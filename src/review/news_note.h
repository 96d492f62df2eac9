#pragma once
#include <QLabel>

namespace review {

// The note that a review screen's queue changed at another desk: a small label laid over the grid's
// top right corner, in the find bar's manner (no control of the screen moves). A click on it, or F5,
// refreshes the queue; screen readers hear it when it shows.
class NewsNote : public QLabel {
    Q_OBJECT
public:
    explicit NewsNote(QWidget *window);

    // Shown over the corner of `grid` (a rectangle of the window), without taking the focus.
    void open(const QRect &grid);
    // Keeps the note over the grid's top right corner, inside the window.
    void place(const QRect &grid);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace review
