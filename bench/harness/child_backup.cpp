// The copy "Hacer copia ahora" makes, from the window with its progress bar, until it is listed.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressBar>
#include <QTemporaryDir>
#include <cstdio>

#include "backup/backup_form.h"
#include "children.h"
#include "engine/database.h"
#include "probe.h"
#include "screen_run.h"

namespace bench {

int childBackup(const QString &db, const QString &folder) {
    HeadlessProgram program(db);
    QTemporaryDir settings;
    // The form's settings file sits in a temporary directory, which is deleted with `settings`
    // when the function returns.
    backup::BackupForm form(program.runtime, engine::DBEngine::instance(), settings.filePath("brezo.conf"));
    form.setFolder(folder);
    form.show();
    QApplication::processEvents();

    bool made = false;
    QEventLoop loop;
    // Connected before copyNow() so that copyFinished cannot arrive unheard. The lambda records
    // the outcome and ends the local loop.
    QObject::connect(&form, &backup::BackupForm::copyFinished, &loop, [&](bool ok) {
        made = ok;
        loop.quit();
    });
    QElapsedTimer t;
    t.start();
    form.copyNow();
    loop.exec();
    // The time runs from copyNow() to copyFinished, with the window already shown.
    const double ms = t.nsecsElapsed() / 1e6;
    const QProgressBar *bar = form.ui().progress;
    // Success needs a true outcome and a progress bar filled to its maximum. The maximum must be
    // above 1, so a bar that never counted steps does not pass.
    if (!made || bar->maximum() <= 1 || bar->value() != bar->maximum()) {
        std::fprintf(stderr, "the copy was not made, or its bar did not count it to the end\n");
        return 1;
    }
    report(ms);
    return 0;
}

} // namespace bench
