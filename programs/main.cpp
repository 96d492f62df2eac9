// The program: build settings in, the login window up, the event loop until the application ends.
#include <QApplication>

#include "engine/database.h"
#include "program_windows.h"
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
    ProgramWindows windows(runtime);
    windows.start();
    if (runtime.ended()) return 0;
    return QApplication::exec();
}
