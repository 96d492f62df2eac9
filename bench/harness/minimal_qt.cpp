// A minimal Qt program that shows one empty window and quits once it is on screen (painted).
#include <QApplication>
#include <QWidget>

#include "quit_after_paint.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(391, 172);
    window.show();
    bench::QuitAfterPaint quit(&window);
    return app.exec();
}
