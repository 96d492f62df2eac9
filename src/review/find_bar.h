#pragma once
#include <QFrame>
#include <QPointer>
#include <QTimer>

#include "review/entry_finder.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace review {

// The find bar of a review screen: a small frame laid over the bottom of the grid (no control of the
// screen moves), with the text to find, previous and next, what the last find came to, and a close
// button. Typing finds from the current entry on; Enter or F3 the next, Shift+Enter or Shift+F3 the
// previous; Escape stops a running find, or else closes the bar.
class FindBar : public QFrame {
    Q_OBJECT
public:
    FindBar(EntryFinder *finder, QWidget *window);

    // Shown over `grid` (a rectangle of the window), the text selected and focused.
    void open(const QRect &grid);
    // Keeps the bar over the grid's bottom right corner, inside the window.
    void place(const QRect &grid);
    void findNext();
    void findPrevious();
    void dismiss();

    QLineEdit *textBox() const { return text_; }
    QString status() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void find(FindDirection direction, bool fromCurrent);
    void report(FindOutcome outcome);

    EntryFinder *finder_;
    QLineEdit *text_;
    QToolButton *previous_;
    QToolButton *next_;
    QLabel *status_;
    QToolButton *close_;
    QTimer typing_; // a find while typing waits for a pause
    FindDirection lastDirection_ = FindDirection::Next;
    QPointer<QWidget> returnFocus_; // where the focus was when the bar opened
};

} // namespace review
