/*
 * Runs the backup window: it shows the copy folder and the copies found there, and it starts a
 * manual, automatic or check-only job on a CopyJob. It keeps the folder, the automatic flag, the
 * days kept and each file's check result in the settings file, which it opens afresh at each use
 * instead of caching. start and checkChosenCopy record the accepted request in running_. The job's
 * queued signals then reach showProgress and finished. finished stores the result, removes
 * automatic copies past their days, refreshes the list and only then emits copyFinished or
 * checkFinished. Automatic copies can run with the window never shown, so control updates wait for
 * isLoaded.
 */
#include "backup/backup_form.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <stdexcept>

#include "engine/database.h"
#include "engine/engine_error.h"
#include "toolkit/accessibility.h"
#include "toolkit/controls.h"
#include "toolkit/runtime.h"
#include "toolkit/twips.h"

namespace backup {

namespace {

// Column indices of the copies table; ColumnCount sizes both the table and the cells array built
// for each row in showCopies.
enum Column { DateColumn, KindColumn, SizeColumn, CheckColumn, ColumnCount };

// Shown in the check column for a copy with no stored check result and no job working on it.
const QString kUnchecked = QStringLiteral("sin comprobar");

// Sizes use the Spanish locale's decimal comma, one decimal and 1024-based units, so 1536 bytes is
// shown as 1,5 of the kilobyte unit.
QString sizeText(qint64 bytes) {
    return QLocale(QLocale::Spanish, QLocale::Spain)
        .formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// A connection string as one shell word: single quotes, each quote inside closed and escaped.
QString shellQuoted(const QString &text) {
    QString quoted = text;
    // Example: a'b becomes 'a'\''b' once the outer quotes are added, which a shell reads back as
    // a'b.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

// The job is a member, so its signals are connected once for the form's life; CopyJob delivers
// both through queued calls, so the slots run on the form's thread.
BackupForm::BackupForm(toolkit::Runtime &runtime, engine::DBEngine &dbEngine, QString settingsFile)
    : FormOf(runtime, QStringLiteral("frmCopiaSeguridad")), dbEngine_(dbEngine),
      settingsFile_(std::move(settingsFile)) {
    connect(&job_, &CopyJob::progressed, this,
            [this](const QString &what, qint64 done, qint64 total) { showProgress(what, done, total); });
    connect(&job_, &CopyJob::finished, this, [this](const CopyOutcome &outcome) { finished(outcome); });
}

// Resolved again on each call, so every copy, listing and settings read uses the location as it
// stands at that moment.
std::string BackupForm::source() const {
    return dbEngine_.resolve("bd1");
}

bool BackupForm::onServer() const {
    return engine::isServerLocation(source());
}

// Settings depend on whether the database is on a server, so every read passes onServer().
BackupSettings BackupForm::currentSettings() const {
    QSettings settings(settingsFile_, QSettings::NativeFormat);
    return BackupSettings::read(settings, onServer());
}

std::unique_ptr<BackupControls> BackupForm::createUi(QWidget *window) {
    using toolkit::rectTw;
    // Geometry is given in twips through rectTw and converted by the toolkit.
    toolkit::designWindow(window, QStringLiteral("Copia de seguridad"), rectTw(1500, 900, 9600, 7935),
                          toolkit::Border::Sizable);
    auto ui = std::make_unique<BackupControls>();

    QLabel *folderLabel =
        toolkit::label(window, QStringLiteral("Carpeta de las copias:"), rectTw(240, 120, 6855, 255));
    ui->folder = toolkit::textBox(window, rectTw(240, 360, 6855, 285));
    ui->folder->setReadOnly(true);
    ui->folder->setObjectName(QStringLiteral("txtCarpeta"));
    toolkit::nameBy(folderLabel, ui->folder);
    ui->changeFolderButton =
        toolkit::commandButton(window, QStringLiteral("Cambiar &carpeta…"), rectTw(7215, 300, 2145, 405));
    ui->changeFolderButton->setObjectName(QStringLiteral("cmdCarpeta"));

    QLabel *copiesLabel =
        toolkit::label(window, QStringLiteral("Copias en la carpeta:"), rectTw(240, 840, 6855, 255));
    ui->copies = new QTableWidget(0, ColumnCount, window);
    ui->copies->setGeometry(rectTw(240, 1080, 9120, 2880));
    ui->copies->setObjectName(QStringLiteral("lstCopias"));
    ui->copies->setHorizontalHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Tipo"),
                                           QStringLiteral("Tamaño"), QStringLiteral("Comprobación")});
    ui->copies->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->copies->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->copies->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->copies->verticalHeader()->hide();
    ui->copies->horizontalHeader()->setStretchLastSection(true);
    ui->copies->setColumnWidth(DateColumn, toolkit::px(2055));
    ui->copies->setColumnWidth(KindColumn, toolkit::px(1335));
    ui->copies->setColumnWidth(SizeColumn, toolkit::px(1335));
    toolkit::nameBy(copiesLabel, ui->copies);

    ui->progress = new QProgressBar(window);
    ui->progress->setGeometry(rectTw(240, 4110, 6855, 285));
    ui->progress->setObjectName(QStringLiteral("barProgreso"));
    ui->progress->setAccessibleName(QStringLiteral("Progreso de la copia"));
    // A 0..1 range at 0 is an empty, non-busy bar; finished restores this range when a job counted
    // no steps.
    ui->progress->setRange(0, 1);
    ui->progress->setValue(0);
    ui->copyNowButton =
        toolkit::commandButton(window, QStringLiteral("&Hacer copia ahora"), rectTw(7215, 4020, 2145, 465));
    ui->copyNowButton->setObjectName(QStringLiteral("cmdCopiar"));
    ui->status = toolkit::label(window, QString(), rectTw(240, 4500, 9120, 495));
    ui->status->setObjectName(QStringLiteral("lblEstado"));
    ui->status->setAccessibleName(QStringLiteral("Estado de la copia"));

    QGroupBox *automaticFrame =
        toolkit::frame(window, QStringLiteral("Copia automática"), rectTw(240, 5100, 9120, 1035));
    ui->automatic =
        toolkit::checkBox(automaticFrame, QStringLiteral("Una copia &automática al entrar cada día"),
                          rectTw(240, 300, 4455, 285));
    ui->automatic->setObjectName(QStringLiteral("chkAutomatica"));
    QLabel *keepLabel = toolkit::label(automaticFrame, QStringLiteral("&Días que se conservan:"),
                                       rectTw(4920, 330, 2175, 255));
    ui->keepDays = new QSpinBox(automaticFrame);
    ui->keepDays->setGeometry(rectTw(7215, 285, 975, 345));
    ui->keepDays->setObjectName(QStringLiteral("spnDias"));
    // Days kept can be 1 to 365; the spin box clamps any stored value to this range when onLoad
    // sets it.
    ui->keepDays->setRange(1, 365);
    toolkit::nameBy(keepLabel, ui->keepDays);
    QLabel *rotation = toolkit::label(
        automaticFrame,
        QStringLiteral("Se borran las copias automáticas más antiguas; las hechas a mano nunca."),
        rectTw(240, 660, 8640, 255));
    rotation->setObjectName(QStringLiteral("lblRotacion"));

    ui->howTo = toolkit::label(window, QString(), rectTw(240, 6240, 9120, 975));
    ui->howTo->setObjectName(QStringLiteral("lblComoRestaurar"));
    ui->howTo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ui->checkButton =
        toolkit::commandButton(window, QStringLiteral("Co&mprobar copia"), rectTw(6120, 7320, 1815, 495));
    ui->checkButton->setObjectName(QStringLiteral("cmdComprobar"));
    // Stays disabled until showRunning sees a chosen row and no job running.
    ui->checkButton->setEnabled(false);
    ui->backButton = toolkit::commandButton(window, QStringLiteral("&Volver"), rectTw(8145, 7320, 1215, 495));
    ui->backButton->setObjectName(QStringLiteral("cmdVolver"));

    // Tab order starts on the copy button, the window's main action.
    setTabOrder({ui->copyNowButton, ui->copies, ui->checkButton, ui->changeFolderButton, ui->automatic,
                 ui->keepDays, ui->howTo, ui->backButton});

    on(ui->copyNowButton, &QPushButton::clicked, [this] { copyNow(); });
    on(ui->changeFolderButton, &QPushButton::clicked, [this] { chooseFolder(); });
    on(ui->checkButton, &QPushButton::clicked, [this] { checkChosenCopy(); });
    // Re-evaluates the buttons on each selection change so the check button follows the selection
    // and stays off while a job runs.
    on(ui->copies, &QTableWidget::itemSelectionChanged, [this] { showRunning(job_.running()); });
    on(ui->backButton, &QPushButton::clicked, [this] { hide(); });
    return ui;
}

void BackupForm::onLoad() {
    BackupControls &controls = ui();
    const BackupSettings settings = currentSettings();
    controls.folder->setText(QDir::toNativeSeparators(settings.folder));
    controls.automatic->setChecked(settings.automatic);
    controls.keepDays->setValue(settings.keepDays);
    controls.keepDays->setEnabled(settings.automatic);

    const std::string location = source();
    QString howTo;
    // A server database gets the server text with its location quoted as one shell word; a file
    // database gets the restore text, which needs every program closed.
    if (engine::isServerLocation(location))
        howTo =
            QStringLiteral("Volver a una copia es tarea de la herramienta brezo-db: la carga en una base de "
                           "datos vacía del servidor «brezo-db migrate COPIA CONEXIÓN». Las copias del "
                           "propio servidor son tarea de su administrador, p. ej. «pg_dump -Fc %1 > "
                           "brezo.dump».")
                .arg(shellQuoted(QString::fromStdString(location)));
    else
        howTo =
            QStringLiteral("Volver a una copia es tarea de la herramienta brezo-db: con todos los programas "
                           "cerrados, ejecute «brezo-db restore COPIA ARCHIVO».");
    controls.howTo->setText(howTo);

    // Connected after the values are set, so loading the window stores nothing.
    on(controls.automatic, &QCheckBox::toggled, [this] { storeAutomaticSetting(); });
    on(controls.keepDays, &QSpinBox::valueChanged, [this] { storeAutomaticSetting(); });
    // The job may already be running, for example an automatic copy started at login, so the
    // buttons and the list reflect it at once.
    showRunning(job_.running());
    showCopies();
}

void BackupForm::storeAutomaticSetting() {
    QSettings settings(settingsFile_, QSettings::NativeFormat);
    // Reads the whole settings, changes only the two automatic fields and writes them all back, so
    // the folder and check results stay as they were.
    BackupSettings s = BackupSettings::read(settings, onServer());
    s.automatic = ui().automatic->isChecked();
    s.keepDays = ui().keepDays->value();
    s.write(settings);
    ui().keepDays->setEnabled(s.automatic);
}

void BackupForm::chooseFolder() {
    const QString current = currentSettings().folder;
    const QString chosen =
        chooser_
            ? chooser_(window(), current)
            : QFileDialog::getExistingDirectory(window(), QStringLiteral("Carpeta de las copias"), current);
    // An empty result (the dialog cancelled) leaves the folder unchanged.
    if (!chosen.isEmpty())
        setFolder(chosen);
}

void BackupForm::setFolder(const QString &folder) {
    QSettings settings(settingsFile_, QSettings::NativeFormat);
    BackupSettings s = BackupSettings::read(settings, onServer());
    // Stored normalised, e.g. /a/b/../c/ becomes /a/c, so the QDir comparisons in showCopies and
    // the listing see one form of the path.
    s.folder = QDir::cleanPath(folder);
    s.write(settings);
    // Can be called before the window is shown; then the folder is only stored.
    if (isLoaded()) {
        ui().folder->setText(QDir::toNativeSeparators(s.folder));
        showCopies();
    }
}

void BackupForm::copyNow() {
    start(CopyKind::ByHand);
}

void BackupForm::copyAutomatically() {
    const BackupSettings settings = currentSettings();
    // Skipped when automatic copies are off, a job is already running, or the folder already holds
    // an automatic copy of this database dated today by clock_.
    if (!settings.automatic || job_.running() ||
        hasAutomaticCopyOn(settings.folder, databaseNameOf(source()), clock_().date()))
        return;
    start(CopyKind::Automatic);
}

void BackupForm::checkChosenCopy() {
    const QList<QTableWidgetItem *> chosen = ui().copies->selectedItems();
    if (chosen.isEmpty() || job_.running())
        return;
    const QString fileName =
        ui().copies->item(chosen.first()->row(), DateColumn)->data(Qt::UserRole).toString();
    CopyRequest request{source(), currentSettings().folder, fileName, CopyKind::ByHand, true};
    // The job refuses while another runs; then running_ keeps the previous request.
    if (!job_.check(request.folder, request.fileName))
        return;
    // Set only after the job accepts. The outcome arrives through a queued call on this thread, so
    // finished cannot run before this assignment.
    running_ = std::move(request);
    showRunning(true);
    showCopies();
}

void BackupForm::start(CopyKind kind) {
    if (job_.running())
        return;
    const BackupSettings settings = currentSettings();
    const std::string location = source();
    // The copy is named by its kind, the database name and the clock_ moment; freeFileName turns
    // that into the file name used in the folder.
    const CopyName name{kind, databaseNameOf(location), clock_()};
    CopyRequest request{location, settings.folder, freeFileName(settings.folder, name), kind};
    if (!job_.start(request))
        return;
    running_ = std::move(request);
    // Automatic copies start at login, possibly before the window exists, so controls are touched
    // only once it is loaded.
    if (isLoaded()) {
        showRunning(true);
        showCopies();
    }
}

// Only the running state changes the bar and the status; when called with false it just re-enables
// buttons, and finished resets the bar and text.
void BackupForm::showRunning(bool running) {
    BackupControls &controls = ui();
    controls.copyNowButton->setEnabled(!running);
    controls.changeFolderButton->setEnabled(!running);
    controls.checkButton->setEnabled(!running && !controls.copies->selectedItems().isEmpty());
    if (running) {
        controls.progress->setRange(0, 0); // busy until the first pages are counted
        controls.status->setText((running_.checkOnly ? QStringLiteral("Comprobando la copia %1…")
                                                     : QStringLiteral("Haciendo la copia %1…"))
                                     .arg(running_.fileName));
    }
}

void BackupForm::showProgress(const QString &what, qint64 done, qint64 total) {
    // A non-positive total is ignored, which also keeps the divisions below from dividing by zero.
    if (!isLoaded() || total <= 0)
        return;
    // A bar counts in int: large totals are shown in thousandths.
    const bool scaled = total > 1000000;
    // Example: total 2,000,000 and done 500,000 gives range 0..1000 at 250; total 800 and done 200
    // gives range 0..800 at 200; both show 25 %.
    ui().progress->setRange(0, scaled ? 1000 : int(total));
    ui().progress->setValue(scaled ? int(done * 1000 / total) : int(done));
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    ui().status->setText(QStringLiteral("Copiando %1: %2 de %3 (%4 %)")
                             .arg(what, spanish.toString(done), spanish.toString(total))
                             .arg(done * 100 / total));
}

void BackupForm::finished(const CopyOutcome &outcome) {
    // Copied first, so the request stays fixed while the slots and signals below run, even if one
    // of them starts another job.
    const CopyRequest request = running_;
    // A check stores its result whether or not it passed, emits checkFinished and returns, so it
    // never removes files or raises the error dialog.
    if (request.checkOnly) {
        QSettings settings(settingsFile_, QSettings::NativeFormat);
        BackupSettings::writeCheckResult(settings, outcome.fileName, outcome.stamp, outcome.check);
        if (isLoaded()) {
            showRunning(false);
            ui().progress->setRange(0, 1);
            ui().progress->setValue(1);
            ui().status->setText(outcome.message);
            showCopies();
        }
        emit checkFinished(outcome.ok);
        return;
    }
    if (outcome.ok) {
        QSettings settings(settingsFile_, QSettings::NativeFormat);
        // The new copy's own check result is stored, so it is listed as checked instead of
        // unchecked.
        BackupSettings::writeCheckResult(settings, outcome.fileName, outcome.stamp, outcome.check);
        if (request.kind == CopyKind::Automatic) {
            const BackupSettings s = BackupSettings::read(settings, onServer());
            const QDir folder(request.folder);
            for (const QString &old :
                 copiesToRemove(folder.entryList(QDir::Files), databaseNameOf(request.source), s.keepDays,
                                outcome.fileName))
                if (QFile::remove(folder.filePath(old))) {
                    // A check reads a copy read-only, which leaves its (empty) index files beside it.
                    for (const char *companion : {"-wal", "-shm"})
                        QFile::remove(folder.filePath(old + QLatin1String(companion)));
                    // Forgotten only when the file was really removed, so a copy that stays keeps
                    // its listed result.
                    BackupSettings::forgetCheckResult(settings, old);
                }
        }
    }
    if (isLoaded()) {
        BackupControls &controls = ui();
        showRunning(false);
        if (controls.progress->maximum() == 0) // no step counted: a busy bar until now
            controls.progress->setRange(0, 1);
        // Success fills whatever range the bar has; failure empties it.
        controls.progress->setValue(outcome.ok ? controls.progress->maximum() : 0);
        controls.status->setText(
            outcome.ok ? outcome.message
                       : QStringLiteral("La copia no se ha hecho; no queda ningún archivo de ella."));
        showCopies();
    }
    if (!outcome.ok) {
        const QString text =
            QStringLiteral("%1 no se ha hecho; no queda ningún archivo de ella.\n\n%2")
                .arg(request.kind == CopyKind::Automatic ? QStringLiteral("La copia automática")
                                                         : QStringLiteral("La copia"),
                     outcome.message);
        // Failures go through the form's error handling: an engine error number is kept as an
        // EngineError, otherwise a plain runtime_error carries the text.
        handle([&] {
            if (outcome.errorNumber != 0)
                throw engine::EngineError(outcome.errorNumber, text.toStdString());
            throw std::runtime_error(text.toStdString());
        });
    }
    // Emitted last, after settings, list and any error dialog, as the header promises.
    emit copyFinished(outcome.ok);
}

void BackupForm::showCopies() {
    // Rebuilds the whole list from the folder; the chosen file name is saved first and its row
    // selected again afterwards.
    QTableWidget *table = ui().copies;
    const BackupSettings s = currentSettings();
    QSettings settings(settingsFile_, QSettings::NativeFormat);
    const std::vector<CopyFile> copies = backup::listCopies(s.folder, databaseNameOf(source()));
    const QList<QTableWidgetItem *> chosen = table->selectedItems();
    const QString chosenFile = chosen.isEmpty() ? QString() : chosen.first()->data(Qt::UserRole).toString();
    // Setting zero rows first drops every old item, so no stale cell survives when the row count
    // stays the same.
    table->setRowCount(0);
    table->setRowCount(int(copies.size()));
    for (int row = 0; row < int(copies.size()); ++row) {
        const CopyFile &copy = copies[size_t(row)];
        // A copy counts as the running job's only when both the file name and the folder match;
        // QDir comparison tolerates different spellings of the same folder.
        const bool beingMade =
            job_.running() && copy.fileName == running_.fileName && QDir(s.folder) == QDir(running_.folder);
        QString check = kUnchecked;
        if (beingMade)
            check = running_.checkOnly ? QStringLiteral("comprobándose…") : QStringLiteral("haciéndose…");
        else if (const std::optional<QString> kept = BackupSettings::checkResult(settings, copy))
            check = *kept;
        const QString cells[ColumnCount] = {
            QLocale(QLocale::Spanish, QLocale::Spain)
                .toString(copy.name.made, QStringLiteral("dd/MM/yyyy HH:mm:ss")),
            copy.name.kind == CopyKind::Automatic ? QStringLiteral("automática") : QStringLiteral("a mano"),
            beingMade && !running_.checkOnly ? QString() : sizeText(copy.bytes), check};
        for (int column = 0; column < ColumnCount; ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            item->setToolTip(copy.fileName);
            item->setData(Qt::UserRole, copy.fileName);
            table->setItem(row, column, item);
        }
        if (copy.fileName == chosenFile)
            table->selectRow(row);
    }
}

} // namespace backup
