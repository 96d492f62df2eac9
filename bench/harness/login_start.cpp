// Start-up as the program does it, until the login window is on screen (painted): a program of its own,
// linked as the real one is (the harness links more), so that loading it costs what loading the program does.
#include <QApplication>

#include "program_windows.h"
#include "quit_after_paint.h"
#include "toolkit/runtime.h"
#include "toolkit/translations.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    toolkit::installSpanishTranslation();
    toolkit::Runtime runtime{toolkit::AppSettings{}};
    ProgramWindows windows(runtime);
    windows.start();
    bench::QuitAfterPaint quit(windows.forms.user.window());
    return QApplication::exec();
}
