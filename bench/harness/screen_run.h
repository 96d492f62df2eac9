#pragma once
// A review screen driven headless in a measuring child, the way the menu opens it.
#include <QApplication>
#include <memory>

#include "engine/database.h"
#include "review/screens.h"
#include "toolkit/record_model.h"
#include "toolkit/runtime.h"

namespace bench {

// The program in a measuring child: its application and runtime, headless, over the database `db`.
struct HeadlessProgram {
    int argc = 1;
    char name[12] = "brezo-bench";
    char *argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    toolkit::Runtime runtime{toolkit::AppSettings{}};

    explicit HeadlessProgram(const QString &db) {
        runtime.setHeadless(true);
        engine::DBEngine::instance().setLocation(db.toStdString());
    }
};

struct ScreenRun : HeadlessProgram {
    std::unique_ptr<review::ReviewScreen> screen;

    explicit ScreenRun(const QString &db)
        : HeadlessProgram(db),
          screen(review::makeReviewScreen(runtime, QStringLiteral("frmClientesPendientes"))) {}
    // Shown means: loaded, first row current, fields filled and the grid's visible rows painted.
    void open() {
        screen->show();
        QApplication::processEvents();
    }
    void last() {
        screen->records().moveLast();
        QApplication::processEvents();
    }
    // Every key of the opening in memory, so that the peak memory reported counts them.
    void allKeysRead() { screen->records().loadAllKeys(); }
};

} // namespace bench
