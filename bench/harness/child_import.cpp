// The import of a spreadsheet through its window (file read, rows checked, stored, report written),
// timed with the longest its event loop went without a turn; and the intake's own store of the same
// pairs, one after another, as the intake window stores them.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "children.h"
#include "engine/database.h"
#include "import/client_import.h"
#include "import/import_form.h"
#include "intake/client_intake_store.h"
#include "probe.h"
#include "screen_run.h"

namespace bench {

int childImport(const QString &db, const QString &sheetFile) {
    HeadlessProgram program(db);
    QTemporaryDir settings;
    importer::ImportForm form(program.runtime, engine::DBEngine::instance(),
                              settings.filePath(QStringLiteral("brezo.conf")));
    bool checked = false, imported = false;
    QObject::connect(&form, &importer::ImportForm::checked, [&] { checked = true; });
    QObject::connect(&form, &importer::ImportForm::imported, [&] { imported = true; });
    form.show();
    QApplication::processEvents();

    PauseWatch pauses;
    QElapsedTimer t;
    t.start();
    pauses.start();
    form.openFile(sheetFile);
    while (!checked)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    form.importReadyRows();
    while (!imported)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = t.nsecsElapsed() / 1e6;
    report(ms);
    pauses.report();
    const importer::ImportOutcome *outcome = form.lastOutcome();
    return outcome && outcome->stored == std::int64_t(outcome->rows.size()) ? 0 : 1;
}

int childImportIntake(const QString &db, const QString &sheetFile) {
    auto &dbEngine = engine::DBEngine::instance();
    dbEngine.setLocation(db.toStdString());
    const sheets::Sheet sheet = sheets::readSheet(sheetFile.toStdString());
    const importer::ColumnMapping mapping = importer::guessMapping(sheet.header);
    std::vector<intake::IntakeEntry> entries;
    for (const sheets::SheetRow &row : sheet.rows)
        entries.push_back(importer::entryOf(row, mapping));
    QElapsedTimer t;
    t.start();
    for (const intake::IntakeEntry &entry : entries)
        intake::storeClientWithProperty(dbEngine, entry.client, entry.property);
    report(t.nsecsElapsed() / 1e6);
    return 0;
}

} // namespace bench
