/*
 * Runs the window that imports clients and their properties from a spreadsheet, through reading,
 * mapping, checking and storing. Each slow step goes to job_ as work that gets a cancel flag and
 * returns a closure; the work reads only copies it captured, and the closure applies the result to
 * the form. openFile leads to showSheet, which builds one field chooser per column and starts the
 * check, and showChecked then fills the preview and the summary. PreviewModel keeps a pointer into
 * rows_ or outcome_->rows, so each replacement of those vectors is followed by a new set call.
 * Only one job runs at a time, and setWorking locks the controls while it does.
 */
#include "import/import_form.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTableWidget>

#include "engine/database.h"
#include "engine/engine_error.h"
#include "import/import_report.h"
#include "sheets/sheet_writer.h"
#include "toolkit/accessibility.h"
#include "toolkit/controls.h"
#include "toolkit/runtime.h"
#include "toolkit/twips.h"

namespace importer {

namespace {

QString qText(const std::string &text) {
    return QString::fromStdString(text);
}

// Refused rows are tinted with the first colour, and rows already stored or repeated in the file
// with the grey one.
const QColor kRefusedColour(255, 226, 222);
const QColor kLeftOutColour(238, 238, 238);

} // namespace

// The preview: one line per row of the file (or per refused row only), its line, its outcome with the
// reason, then the cells of the mapped columns.
class PreviewModel : public QAbstractTableModel {
public:
    // rows must hold at least as many results as sheet has rows, since each shown row i reads
    // (*rows)[i]. Only the pointer is kept, so its owner must keep the vector alive until the next
    // set. Only mapped columns are listed, and with onlyProblems only rows whose outcome is
    // neither Ready nor Stored.
    void set(std::shared_ptr<const sheets::Sheet> sheet, const ColumnMapping &mapping,
             const std::vector<RowResult> *rows, bool onlyProblems) {
        // The reset brackets the change so views drop every index into the old rows and columns.
        beginResetModel();
        sheet_ = std::move(sheet);
        rows_ = rows;
        columns_.clear();
        for (size_t column = 0; column < mapping.size(); ++column)
            if (mapping[column])
                columns_.push_back(column);
        shown_.clear();
        if (sheet_ && rows_)
            for (size_t i = 0; i < sheet_->rows.size(); ++i)
                if (!onlyProblems || isProblem((*rows_)[i]))
                    shown_.push_back(i);
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(shown_.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override {
        // Two fixed columns, the line and the outcome, come before the mapped ones, so section 2
        // shows columns_[0].
        return parent.isValid() ? 0 : int(columns_.size()) + 2;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !sheet_)
            return {};
        if (section == 0)
            return QStringLiteral("Fila");
        if (section == 1)
            return QStringLiteral("Resultado");
        return qText(sheet_->header[columns_[size_t(section - 2)]]);
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || !sheet_ || !rows_)
            return {};
        const size_t i = shown_[size_t(index.row())];
        const RowResult &result = (*rows_)[i];
        if (role == Qt::BackgroundRole) {
            if (result.outcome == RowOutcome::Refused)
                return QBrush(kRefusedColour);
            if (result.outcome == RowOutcome::AlreadyStored || result.outcome == RowOutcome::Repeated)
                return QBrush(kLeftOutColour);
            return {};
        }
        // The tooltip repeats the text, so a reason cut off by the column width can still be read.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        // The row's line in the file, not its place in the sheet.
        if (index.column() == 0)
            return qlonglong(sheet_->rows[i].line);
        if (index.column() == 1)
            return qText(outcomeText(result));
        const std::vector<std::string> &cells = sheet_->rows[i].cells;
        const size_t column = columns_[size_t(index.column() - 2)];
        // A short row gives an empty cell instead of reading past its cells.
        return column < cells.size() ? qText(cells[column]) : QString();
    }

private:
    // Any outcome other than Ready and Stored, refused or left out, passes the "only refused"
    // filter.
    static bool isProblem(const RowResult &row) {
        return row.outcome != RowOutcome::Ready && row.outcome != RowOutcome::Stored;
    }
    std::shared_ptr<const sheets::Sheet> sheet_;
    const std::vector<RowResult> *rows_ = nullptr;
    std::vector<size_t> columns_; // the file's mapped columns, in the file's order
    std::vector<size_t> shown_;   // the rows listed, by their place in the sheet
};

// model_ exists from construction, so createUi can hand it to the preview view.
ImportForm::ImportForm(toolkit::Runtime &runtime, engine::DBEngine &dbEngine, QString settingsFile)
    : FormOf(runtime, QStringLiteral("frmImportarClientes")), dbEngine_(dbEngine),
      settingsFile_(std::move(settingsFile)), model_(std::make_unique<PreviewModel>()) {}

ImportForm::~ImportForm() = default;

std::string ImportForm::location() const {
    // Resolved on the form's side and passed to each job as a string; each job opens its own
    // Database from it.
    return dbEngine_.resolve("bd1");
}

std::unique_ptr<ImportControls> ImportForm::createUi(QWidget *window) {
    using toolkit::rectTw;
    // All geometry is given in twips through rectTw.
    toolkit::designWindow(window, QStringLiteral("Importar clientes"), rectTw(1200, 600, 11340, 8040),
                          toolkit::Border::Sizable);
    auto ui = std::make_unique<ImportControls>();

    QLabel *fileLabel = toolkit::label(
        window, QStringLiteral("Hoja de cálculo (.csv o .xlsx) con un cliente y su propiedad en cada fila:"),
        rectTw(240, 120, 8000, 255));
    ui->file = toolkit::textBox(window, rectTw(240, 360, 8000, 285));
    ui->file->setReadOnly(true);
    ui->file->setObjectName(QStringLiteral("txtArchivo"));
    toolkit::nameBy(fileLabel, ui->file);
    ui->chooseButton =
        toolkit::commandButton(window, QStringLiteral("&Elegir archivo…"), rectTw(8400, 300, 2700, 405));
    ui->chooseButton->setObjectName(QStringLiteral("cmdElegirArchivo"));

    QLabel *columnsLabel = toolkit::label(
        window, QStringLiteral("Columnas del archivo y el campo que llenan:"), rectTw(240, 840, 4620, 255));
    // Two columns: the header text and, as a cell widget that showSheet adds, the field chooser.
    ui->columns = new QTableWidget(0, 2, window);
    ui->columns->setGeometry(rectTw(240, 1080, 4620, 3000));
    ui->columns->setObjectName(QStringLiteral("lstColumnas"));
    ui->columns->setHorizontalHeaderLabels({QStringLiteral("Columna"), QStringLiteral("Campo de la ficha")});
    ui->columns->verticalHeader()->hide();
    ui->columns->horizontalHeader()->setStretchLastSection(true);
    ui->columns->setColumnWidth(0, toolkit::px(2000));
    // Cells are never edited in place; the mapping changes only through the combo boxes.
    ui->columns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->columns->verticalHeader()->setDefaultSectionSize(ui->columns->fontMetrics().height() + 10);
    toolkit::nameBy(columnsLabel, ui->columns);

    ui->summary = toolkit::label(window, QStringLiteral("Elija el archivo que quiere importar."),
                                 rectTw(5100, 1080, 6000, 2400));
    ui->summary->setObjectName(QStringLiteral("lblResumen"));
    ui->summary->setWordWrap(true);
    ui->summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui->summary->setAccessibleName(QStringLiteral("Resumen de la importación"));
    ui->onlyRefused =
        toolkit::checkBox(window, QStringLiteral("Ver solo las filas &rechazadas o que no se importan"),
                          rectTw(5100, 3720, 6000, 285));
    ui->onlyRefused->setObjectName(QStringLiteral("chkSoloRechazadas"));

    QLabel *previewLabel =
        toolkit::label(window, QStringLiteral("Filas del archivo:"), rectTw(240, 4200, 6000, 255));
    ui->preview = new QTableView(window);
    ui->preview->setGeometry(rectTw(240, 4440, 10860, 2760));
    ui->preview->setObjectName(QStringLiteral("grdFilas"));
    ui->preview->setModel(model_.get());
    ui->preview->verticalHeader()->hide();
    ui->preview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui->preview->verticalHeader()->setDefaultSectionSize(ui->preview->fontMetrics().height() + 6);
    ui->preview->horizontalHeader()->setDefaultSectionSize(toolkit::px(1300));
    ui->preview->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->preview->setWordWrap(false);
    toolkit::nameBy(previewLabel, ui->preview);

    ui->progress = new QProgressBar(window);
    ui->progress->setGeometry(rectTw(240, 7380, 6480, 285));
    ui->progress->setObjectName(QStringLiteral("barProgreso"));
    ui->progress->setAccessibleName(QStringLiteral("Progreso de la importación"));
    // A 0–1 range at 0 shows an empty bar while idle; setWorking switches it to busy.
    ui->progress->setRange(0, 1);
    ui->progress->setValue(0);
    ui->importButton = toolkit::commandButton(window, QStringLiteral("&Importar las filas correctas"),
                                              rectTw(6960, 7290, 2415, 465));
    ui->importButton->setObjectName(QStringLiteral("cmdImportar"));
    // Stays disabled until a check finds ready rows (see showSummary).
    ui->importButton->setEnabled(false);
    ui->cancelButton =
        toolkit::commandButton(window, QStringLiteral("&Cancelar"), rectTw(9495, 7290, 1605, 465));
    ui->cancelButton->setObjectName(QStringLiteral("cmdCancelar"));

    setTabOrder(
        {ui->chooseButton, ui->columns, ui->onlyRefused, ui->preview, ui->importButton, ui->cancelButton});
    on(ui->chooseButton, &QPushButton::clicked, [this] { chooseFile(); });
    on(ui->importButton, &QPushButton::clicked, [this] { importReadyRows(); });
    on(ui->cancelButton, &QPushButton::clicked, [this] { cancelOrClose(); });
    // Rebuilds the filtered preview from the import's results when an import has run, and from the
    // check's rows otherwise.
    on(ui->onlyRefused, &QCheckBox::toggled, [this] {
        model_->set(sheet_, mapping_, &(outcome_ ? outcome_->rows : rows_),
                    this->ui().onlyRefused->isChecked());
    });
    return ui;
}

void ImportForm::chooseFile() {
    // A chooser set by setFileChooser replaces the dialog, which opens in the folder of the last
    // file. An empty path, as from a cancelled dialog, changes nothing.
    const QString path =
        chooser_ ? chooser_(window())
                 : QFileDialog::getOpenFileName(window(), QStringLiteral("Elegir la hoja de cálculo"),
                                                QFileInfo(path_).absolutePath(),
                                                QStringLiteral("Hojas de cálculo (*.csv *.xlsx *.txt);;"
                                                               "Todos los archivos (*)"));
    if (!path.isEmpty())
        openFile(path);
}

void ImportForm::openFile(const QString &path) {
    // Ignored while a job runs, so a read never overlaps a check or an import.
    if (job_.running())
        return;
    // Everything from the previous file is dropped, including an import's outcome and report path.
    // The preview is emptied so it holds no pointer into the cleared rows.
    path_ = path;
    sheet_.reset();
    rows_.clear();
    outcome_.reset();
    report_.clear();
    model_->set(nullptr, {}, nullptr, false);
    ui().file->setText(QDir::toNativeSeparators(path));
    ui().columns->setRowCount(0);
    ui().summary->setText(QStringLiteral("Leyendo el archivo…"));
    setWorking(true);
    const std::string file = path.toStdString();
    // The work captures the path by value and builds the sheet; the returned closure stores it and
    // continues with showSheet. A ReadError becomes a closure that shows its message instead.
    job_.start([this, file](const std::atomic<bool> &) -> ImportJob::Then {
        try {
            auto sheet = std::make_shared<const sheets::Sheet>(sheets::readSheet(file));
            return [this, sheet] {
                sheet_ = sheet;
                showSheet();
            };
        } catch (const sheets::ReadError &e) {
            return [this, why = QString::fromUtf8(e.what())] { showProblem(why); };
        }
    });
}

// The file's columns, each with the field it fills (remembered, or guessed from its header).
void ImportForm::showSheet() {
    QSettings settings(settingsFile_, QSettings::NativeFormat);
    // The guess, with any remembered choices laid over it.
    mapping_ = rememberedMapping(settings, sheet_->header);
    QTableWidget *columns = ui().columns;
    columns->setRowCount(int(sheet_->header.size()));
    for (size_t column = 0; column < sheet_->header.size(); ++column) {
        columns->setItem(int(column), 0, new QTableWidgetItem(qText(sheet_->header[column])));
        auto *choice = new QComboBox(columns);
        choice->setAccessibleName(
            QStringLiteral("Campo de la columna %1").arg(qText(sheet_->header[column])));
        // Item 0 has no data, so its currentData is invalid and reads as "not imported"; each
        // field's item carries int(field.field).
        choice->addItem(QStringLiteral("(no se importa)"));
        for (const intake::IntakeFieldInfo &field : intake::intakeFields()) {
            choice->addItem(qText(fieldTitle(field.field)), int(field.field));
            // The current index is set before the signal is connected, so building the list does
            // not run columnChosen.
            if (mapping_[column] == field.field)
                choice->setCurrentIndex(choice->count() - 1);
        }
        columns->setCellWidget(int(column), 1, choice);
        on(choice, &QComboBox::currentIndexChanged, [this, choice] { columnChosen(choice); });
    }
    checkRowsInBackground();
}

// A column given another field: no other column keeps it, and the choice is kept for next time.
void ImportForm::columnChosen(QComboBox *sender) {
    QTableWidget *columns = ui().columns;
    // The mapping is rebuilt from every combo box rather than patched from the sender alone.
    ColumnMapping chosen(mapping_.size());
    for (int row = 0; row < columns->rowCount(); ++row) {
        auto *choice = qobject_cast<QComboBox *>(columns->cellWidget(row, 1));
        if (choice && choice->currentData().isValid())
            chosen[size_t(row)] = intake::IntakeField(choice->currentData().toInt());
    }
    for (int row = 0; row < columns->rowCount(); ++row) {
        auto *choice = qobject_cast<QComboBox *>(columns->cellWidget(row, 1));
        // If column 3 is set to NIF while column 0 shows NIF, column 0 goes back to "(no se
        // importa)". Setting the sender to item 0 clears nothing, since only rows that hold a
        // field can match.
        if (choice && choice != sender && sender && chosen[size_t(row)] &&
            chosen[size_t(row)] == (sender->currentData().isValid()
                                        ? std::optional(intake::IntakeField(sender->currentData().toInt()))
                                        : std::nullopt)) {
            // Signals are blocked so resetting the other box does not run columnChosen again in
            // the middle of this loop.
            const QSignalBlocker quiet(choice);
            choice->setCurrentIndex(0);
            chosen[size_t(row)].reset();
        }
    }
    mapping_ = chosen;
    QSettings settings(settingsFile_, QSettings::NativeFormat);
    // Saved on every change, so the next file with the same headers opens with these choices.
    rememberMapping(settings, sheet_->header, mapping_);
    checkRowsInBackground();
}

void ImportForm::checkRowsInBackground() {
    // With no sheet there is nothing to check, and while a job runs the request is dropped.
    if (!sheet_ || job_.running())
        return;
    // A new check voids any earlier import's results, which also lets importReadyRows run again.
    outcome_.reset();
    ui().summary->setText(QStringLiteral("Comprobando las filas…"));
    setWorking(true);
    const std::string where = location();
    job_.start(
        [this, where, sheet = sheet_, mapping = mapping_](const std::atomic<bool> &) -> ImportJob::Then {
            try {
                auto db = engine::Database::open(where);
                // The rows are held in a shared_ptr so the closure carries the result and
                // showChecked moves it out.
                auto rows = std::make_shared<std::vector<RowResult>>(checkRows(*db, *sheet, mapping));
                return [this, rows] { showChecked(std::move(*rows)); };
            } catch (const engine::EngineError &e) {
                return [this, why = qText(e.text())] { showProblem(why); };
            }
        });
}

void ImportForm::showChecked(std::vector<RowResult> rows) {
    rows_ = std::move(rows);
    // This disables the import button; showSummary below enables it again when any row is ready.
    setWorking(false);
    model_->set(sheet_, mapping_, &rows_, ui().onlyRefused->isChecked());
    sizePreviewColumns();
    showSummary();
    emit checked();
}

// The line and the outcome first: the line narrow, the outcome wide enough for a reason to be read.
void ImportForm::sizePreviewColumns() {
    QTableView *preview = ui().preview;
    preview->setColumnWidth(0, toolkit::px(600));
    preview->setColumnWidth(1, toolkit::px(4200));
}

void ImportForm::showSummary() {
    std::int64_t ready = 0, refused = 0, leftOut = 0;
    // Every outcome other than Ready and Refused, such as already stored or repeated, is counted
    // as left out.
    for (const RowResult &row : rows_)
        (row.outcome == RowOutcome::Ready     ? ready
         : row.outcome == RowOutcome::Refused ? refused
                                              : leftOut) += 1;
    bool anyMapped = false;
    for (const auto &field : mapping_)
        anyMapped = anyMapped || field.has_value();
    QString text = QStringLiteral("%1: %2 filas. Correctas, que se importarán: %3. Rechazadas: %4. Ya "
                                  "importadas o repetidas: %5.")
                       .arg(qText(sheet_->format))
                       .arg(rows_.size())
                       .arg(ready)
                       .arg(refused)
                       .arg(leftOut);
    // With no mapped column the user is asked to choose fields; the note about refused rows
    // appears only when something is mapped.
    if (!anyMapped)
        text += QStringLiteral(
            " Ninguna columna se llama como un campo de la ficha: elija el campo de cada una.");
    else if (refused > 0)
        text += QStringLiteral(" Las rechazadas no se importan; el informe las lista con su motivo, para "
                               "corregirlas y volver a importar el archivo.");
    ui().summary->setText(text);
    ui().importButton->setEnabled(ready > 0);
}

void ImportForm::importReadyRows() {
    // Refused while no sheet is loaded, while a job runs, or once an import has produced an
    // outcome. A new check, after another column choice or file, clears outcome_ first.
    if (!sheet_ || job_.running() || outcome_)
        return;
    setWorking(true);
    ui().cancelButton->setEnabled(true);
    ui().summary->setText(QStringLiteral("Importando…"));
    const std::string where = location();
    // The report's path is derived from the file's path, and writeReport fills it after the
    // import.
    const std::string report = reportPathFor(path_.toStdString());
    job_.start([this, where, report, sheet = sheet_,
                mapping = mapping_](const std::atomic<bool> &cancel) -> ImportJob::Then {
        auto outcome = std::make_shared<ImportOutcome>();
        QString reportProblem;
        try {
            auto db = engine::Database::open(where);
            // Only a change of percent reaches the event loop: a hundred calls, not a row's each.
            int lastPercent = -1;
            *outcome = importRows(
                *db, *sheet, mapping,
                [&](const data::Progress &progress) {
                    // For example, 37 done of 250 gives 14; a zero total reports 0 instead of
                    // dividing by it.
                    const int percent = progress.total > 0 ? int(progress.done * 100 / progress.total) : 0;
                    if (percent == lastPercent)
                        return;
                    lastPercent = percent;
                    // deliver hands the closure to the form, which switches the bar from busy to a
                    // 0–100 range.
                    job_.deliver([this, percent] {
                        ui().progress->setRange(0, 100);
                        ui().progress->setValue(percent);
                    });
                },
                &cancel);
        } catch (const engine::EngineError &e) {
            outcome->stopped = e.text();
            // On a database failure the rows are filled with one default result per sheet row, so
            // the preview, which indexes them by sheet row, stays in range.
            outcome->rows.assign(sheet->rows.size(), RowResult{});
        }
        // The report is written even after a failure or a cancel; an error while writing it is
        // kept and shown, not thrown out of the job.
        try {
            writeReport(report, *sheet, *outcome);
        } catch (const std::exception &e) {
            reportProblem = QString::fromUtf8(e.what());
        }
        return [this, outcome, reportProblem] { showImported(outcome, reportProblem); };
    });
    // Set on the form after the job starts; showImported reads it for the summary.
    report_ = QString::fromStdString(report);
}

void ImportForm::showImported(std::shared_ptr<ImportOutcome> outcome, const QString &reportProblem) {
    outcome_ = std::move(outcome);
    setWorking(false);
    // Kept off so the same checked rows are not imported twice.
    ui().importButton->setEnabled(false);
    // The preview now points into outcome_->rows; the check's rows_ are left as they were.
    model_->set(sheet_, mapping_, &outcome_->rows, ui().onlyRefused->isChecked());
    QStringList lines;
    for (const std::string &line : summaryLines(*outcome_))
        lines << qText(line);
    if (reportProblem.isEmpty())
        lines << QStringLiteral("El informe de cada fila está en %1.").arg(QDir::toNativeSeparators(report_));
    else
        lines << QStringLiteral("No se ha podido escribir el informe %1: %2")
                     .arg(QDir::toNativeSeparators(report_), reportProblem);
    ui().summary->setText(lines.join(QLatin1Char(' ')));
    // The bar ends full whether the import finished, was cancelled or stopped.
    ui().progress->setValue(ui().progress->maximum());
    emit imported();
}

void ImportForm::showProblem(const QString &why) {
    setWorking(false);
    ui().summary->setText(why);
    // The reason goes both into the summary and into a message box.
    showMessage(why, toolkit::Icon::Exclamation);
}

void ImportForm::cancelOrClose() {
    // While a job runs, the button only asks it to stop and the window stays open.
    if (job_.running()) {
        job_.cancel();
        return;
    }
    hide();
}

void ImportForm::setWorking(bool working) {
    ImportControls &controls = ui();
    controls.chooseButton->setEnabled(!working);
    controls.columns->setEnabled(!working);
    // Always turned off here; showSummary turns it back on after a check that found ready rows.
    controls.importButton->setEnabled(false);
    if (working) {
        controls.progress->setRange(0, 0); // busy until the first figure
    } else {
        controls.progress->setRange(0, 1);
        controls.progress->setValue(0);
    }
}

} // namespace importer
