// The program: build settings in, the login window up, the event loop until the application ends.
#include <QApplication>
#include <cstdio>

#include "app/program_settings.h"
#include "app/start_options.h"
#include "engine/database.h"
#include "program_windows.h"
#include "toolkit/runtime.h"
#include "toolkit/translations.h"

int main(int argc, char *argv[]) {
    toolkit::AppSettings settings;
    settings.title = QStringLiteral(BREZO_TITLE);
    settings.major = BREZO_VERSION_MAJOR;
    settings.minor = BREZO_VERSION_MINOR;
    settings.revision = BREZO_VERSION_REVISION;
    settings.databaseLocation = app::DatabaseSetting::location(QStringLiteral(BREZO_DB_LOCATION));
    settings.clientsGridLeft = BREZO_CLIENTS_GRID_LEFT;

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromUtf8(argv[i]);
    // The arguments and the environment are answered before any QApplication exists; when there is
    // an answer, its output and error text are written out and its exit code ends the program with
    // no window shown.
    if (const auto answer = app::answerBeforeWindows(QStringLiteral(BREZO_COMMAND), settings, args,
                                                     QProcessEnvironment::systemEnvironment())) {
        std::fputs(answer->standardOutput.toUtf8().constData(), stdout);
        std::fputs(answer->standardError.toUtf8().constData(), stderr);
        return answer->exitCode;
    }

    QApplication qapp(argc, argv);
    toolkit::installSpanishTranslation();

    // The engine's location is set before the runtime and the windows are built, since the
    // windows' constructors take engine::DBEngine::instance().
    engine::DBEngine::instance().setLocation(settings.databaseLocation.toStdString());
    toolkit::Runtime runtime(settings);
    ProgramWindows windows(runtime);
    windows.start();
    // When the runtime has already ended during the login's start, the program returns 0 without
    // entering the event loop.
    if (runtime.ended())
        return 0;
    return QApplication::exec();
}
