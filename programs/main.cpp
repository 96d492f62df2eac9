// The program: build settings in, the login window up, the event loop until the application ends.
#include <QApplication>

#include "app/access_codes.h"
#include "app/app_forms.h"
#include "engine/database.h"
#include "intake/form_atencion_clientes.h"
#include "review/screens.h"
#include "toolkit/runtime.h"
#include "toolkit/translations.h"

int main(int argc, char *argv[]) {
    QApplication qapp(argc, argv);
    toolkit::installSpanishTranslation();

    toolkit::AppSettings settings;
    settings.title = QStringLiteral(BREZO_TITLE);
    settings.major = BREZO_VERSION_MAJOR;
    settings.minor = BREZO_VERSION_MINOR;
    settings.revision = BREZO_VERSION_REVISION;
    settings.databaseLocation = QStringLiteral(BREZO_DB_LOCATION);
    settings.clientsGridLeft = BREZO_CLIENTS_GRID_LEFT;

    engine::DBEngine::instance().setLocation(BREZO_DB_LOCATION);
    toolkit::Runtime runtime(settings);
    app::AccessCodes codes;
    app::AppForms forms(runtime, codes);
    // The work windows, reached by the menu through the runtime under their names.
    intake::FormAtencion_clientes atencionClientes(runtime, engine::DBEngine::instance());
    const auto reviewScreens = review::makeReviewScreens(runtime);

    // The first window is the login; its load shows the splash.
    runtime.runHandler([&] { forms.user.Show(); });
    if (runtime.ended()) return 0;
    return QApplication::exec();
}
