// Opens one review screen by name on a given database file, as the menu would, and runs until it is
// closed. For screenshots: review_screen_window frmClientesPendientes /path/bd1.mdb [last]
#include <QApplication>
#include <QToolButton>
#include <cstdio>

#include "engine/database.h"
#include "review/review_screen.h"
#include "review/screens.h"
#include "toolkit/data_bar.h"
#include "toolkit/record_model.h"
#include "toolkit/runtime.h"
#include "toolkit/translations.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: review_screen_window SCREEN DATABASE [last]\n", stderr);
        return 2;
    }
    toolkit::installSpanishTranslation();
    toolkit::Runtime runtime(toolkit::AppSettings{});
    engine::DBEngine::instance().setLocation(argv[2]);
    std::unique_ptr<review::ReviewScreen> screen =
        review::makeReviewScreen(runtime, QString::fromLocal8Bit(argv[1]));
    if (!screen) {
        std::fprintf(stderr, "no review screen named %s\n", argv[1]);
        return 2;
    }
    runtime.runHandler([&] { screen->show(); });
    if (argc > 3 && QByteArray(argv[3]) == "last" && screen->isLoaded())
        runtime.runHandler([&] { screen->records().moveLast(); });
    if (runtime.ended() || !screen->isLoaded())
        return 1;
    return QApplication::exec();
}
