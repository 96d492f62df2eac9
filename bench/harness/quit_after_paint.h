#pragma once
// The end of a start-up measurement: the window is on screen once its first paint is done. The program
// leaves at the next turn of the event loop, after the paint of the window's children.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace bench {

class QuitAfterPaint : public QObject {
public:
    explicit QuitAfterPaint(QWidget *window) : window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == window_ && event->type() == QEvent::Paint && !done_) {
            done_ = true;
            // exit(), not quit(): quit() first asks every window to close, and the splash refuses.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

private:
    QWidget *window_;
    bool done_ = false;
};

} // namespace bench
