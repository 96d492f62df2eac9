// A minimal Qt program that shows one empty window and quits once it is on screen.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(391, 172);
    window.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
