// Start-up as the program does it, until the login window is on screen.
#include <QApplication>
#include <QTimer>

#include "app/access_codes.h"
#include "app/app_forms.h"
#include "children.h"
#include "toolkit/runtime.h"
#include "toolkit/translations.h"

namespace bench {

int childLogin()
{
    int argc = 1;
    char name[] = "brezo-bench";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    toolkit::installSpanishTranslation();
    toolkit::Runtime runtime{toolkit::AppSettings{}};
    app::AccessCodes codes;
    app::AppForms forms(runtime, codes);
    runtime.runHandler([&] { forms.user.Show(); });
    // exit(), not quit(): quit() first asks every window to close, and the splash refuses.
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    return QApplication::exec();
}

}  // namespace bench
