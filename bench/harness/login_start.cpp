// Start-up as the program does it, until the login window is on screen (painted): a program of its own, linked
// as the real one is (the harness links more), so that loading it costs what loading the program does.
#include <QApplication>

#include "app/access_codes.h"
#include "app/app_forms.h"
#include "engine/database.h"
#include "intake/form_atencion_clientes.h"
#include "quit_after_paint.h"
#include "review/screens.h"
#include "toolkit/runtime.h"
#include "toolkit/translations.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    toolkit::installSpanishTranslation();
    toolkit::Runtime runtime{toolkit::AppSettings{}};
    app::AccessCodes codes;
    app::AppForms forms(runtime, codes);
    intake::FormAtencion_clientes atencionClientes(runtime, engine::DBEngine::instance());
    const auto reviewScreens = review::makeReviewScreens(runtime);
    runtime.runHandler([&] { forms.user.Show(); });
    bench::QuitAfterPaint quit(forms.user.window());
    return QApplication::exec();
}
