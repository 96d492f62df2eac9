/*
 * Builds one review screen from its ScreenDesign and runs it. createUi makes the record model, its
 * field mapper and queue watch, the data bar, one label and bound box per field row, the grid, the
 * two buttons, the optional print box, the key shortcuts and the export action, and connects the
 * model's signals to the busy cursor, the position caption and the data-error message. The grid's
 * rectangle is kept in twips in gridTw_, which onResize changes and placeGrid turns into pixels.
 * The find bar, the news note, the export job and its progress window are made on first use and
 * kept in ReviewControls, so later calls reuse them.
 */
#include "review/review_screen.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <limits>
#include <optional>
#include <vector>

#include "engine/database.h"
#include "engine/engine_error.h"
#include "review/entry_finder.h"
#include "review/find_bar.h"
#include "review/news_note.h"
#include "review/queue_export_job.h"
#include "toolkit/accessibility.h"
#include "toolkit/bound_controls.h"
#include "toolkit/controls.h"
#include "toolkit/data_bar.h"
#include "toolkit/data_grid.h"
#include "toolkit/field_mapper.h"
#include "toolkit/file_choice.h"
#include "toolkit/queue_watch.h"
#include "toolkit/record_model.h"
#include "toolkit/runtime.h"
#include "toolkit/twips.h"

namespace review {

using toolkit::px;
using toolkit::rectTw;

namespace {

// Width and height are twips, turned into pixels by px; without a primary screen the rectangle
// stays at the origin.
QRect centredOnScreen(int width, int height) {
    QRect area(0, 0, px(width), px(height));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        area.moveCenter(screen->availableGeometry().center());
    return area;
}

// A text box takes Ctrl+E for "end of line" where the platform's keys say so; on a review screen the
// window's shortcut (export) comes first.
class WindowTakesCtrlE : public QObject {
public:
    using QObject::QObject;
    // Returns true only for a ShortcutOverride of exactly Ctrl+E, so the box never gets to claim
    // that key; every other event, including overrides for other keys, still reaches the box.
    bool eventFilter(QObject *, QEvent *event) override {
        return event->type() == QEvent::ShortcutOverride &&
               static_cast<QKeyEvent *>(event)->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_E);
    }
};

// How long a short export may run before its progress window shows.
constexpr int kProgressDelayMs = 300;

} // namespace

namespace {
// Returns nullptr when no row has that index in this map; a check-box row's index, for example,
// gives nullptr from text().
template <typename Control> Control *find(const std::map<int, Control *> &controls, int index) {
    const auto it = controls.find(index);
    return it == controls.end() ? nullptr : it->second;
}
} // namespace

toolkit::BoundTextBox *ReviewControls::text(int index) const {
    return find(textBoxes, index);
}
toolkit::BoundCheckBox *ReviewControls::check(int index) const {
    return find(checkBoxes, index);
}
QLabel *ReviewControls::caption(int index) const {
    return find(captions, index);
}

// A linear search in ascending index order, so the first text box bound to the column wins; a
// column shown in a check box gives nullptr.
toolkit::BoundTextBox *ReviewControls::textFor(const QString &column) const {
    for (const auto &[index, box] : textBoxes)
        if (box->dataField() == column)
            return box;
    return nullptr;
}

ReviewScreen::ReviewScreen(toolkit::Runtime &runtime, ScreenDesign design)
    : FormOf(runtime, design.name), design_(std::move(design)) {}

ReviewScreen::~ReviewScreen() = default;

// The window is laid out at the design's size centred on the screen; the real size arrives later
// through onResize.
std::unique_ptr<ReviewControls> ReviewScreen::createUi(QWidget *window) {
    toolkit::designWindow(window, design_.caption, centredOnScreen(design_.innerWidth, design_.innerHeight),
                          toolkit::Border::Sizable);
    auto ui = std::make_unique<ReviewControls>();

    // The record model is parented to the window and the mapper, the watch and their bindings to
    // the model, so all of them go with the window.
    ui->records = new toolkit::RecordModel(window);
    ui->records->setDatabaseName(QStringLiteral("bd1.mdb"));
    ui->records->setRecordSource(design_.recordSource);
    ui->fields = new toolkit::FieldMapper(ui->records);
    // The hourglass shows from the moment an action starts until the row it reaches is shown.
    QObject::connect(ui->records, &toolkit::RecordModel::validating, window,
                     [this] { runtime().setBusy(true); });
    // Each reposition clears the hourglass and shows the new row number (see showPosition).
    QObject::connect(ui->records, &toolkit::RecordModel::repositioned, window, [this] { showPosition(); });
    QObject::connect(ui->records, &toolkit::RecordModel::dataError, window,
                     [this](int, const QString &text, bool &handled) { reportDataError(text, handled); });
    ui->watch = new toolkit::QueueWatch(ui->records);
    QObject::connect(ui->watch, &toolkit::QueueWatch::changed, window, [this] { showNews(); });
    // Once the model resets, as it does after a refresh, the rows already show what the note
    // announced, so the note is hidden.
    QObject::connect(ui->records, &toolkit::RecordModel::modelReset, window, [controls = ui.get()] {
        if (controls->newsNote)
            controls->newsNote->hide();
    });
    ui->dataBar = new toolkit::DataBar(window);
    ui->dataBar->setObjectName(QStringLiteral("datPrimaryRS"));
    ui->dataBar->setModel(ui->records);
    ui->dataBar->setCaption(QStringLiteral(" "));

    for (const FieldRow &row : design_.fields) {
        // The caption is the column's last dot-separated part plus a colon: "clientes.Nombre"
        // gives "Nombre:", and a column without a dot gives the whole name.
        const QString caption = row.column.section(QLatin1Char('.'), -1) + QLatin1Char(':');
        QLabel *label = toolkit::label(window, caption, rectTw(row.label.x(), row.label.y(), 1815, 255));
        label->setObjectName(QStringLiteral("lblLabels(%1)").arg(row.index));
        ui->captions[row.index] = label;
        toolkit::BoundControl *bound = nullptr;
        QWidget *control = nullptr;
        // Both maps are keyed by the design's row index, so caption(i) and text(i) or check(i)
        // belong to the same row.
        if (row.check) {
            auto *box = new toolkit::BoundCheckBox(window);
            box->setObjectName(QStringLiteral("chkFields(%1)").arg(row.index));
            ui->checkBoxes[row.index] = box;
            bound = box;
            control = box;
        } else {
            auto *box = new toolkit::BoundTextBox(window);
            box->setObjectName(QStringLiteral("txtFields(%1)").arg(row.index));
            if (row.maxLength > 0)
                box->setMaxLength(row.maxLength);
            ui->textBoxes[row.index] = box;
            bound = box;
            control = box;
        }
        control->setGeometry(rectTw(row.field.x(), row.field.y(), row.field.width(), row.field.height()));
        toolkit::nameBy(label, control);
        bound->setDataField(row.column);
        ui->fields->bind(bound);
    }

    // The design's grid rectangle is copied; only its left can come from the settings here, and
    // later resizes change only its width and height.
    gridTw_ = design_.grid;
    if (design_.gridLeftFromSettings)
        gridTw_.moveLeft(runtime().settings().clientsGridLeft);
    ui->grid = new toolkit::DataGrid(window);
    ui->grid->setObjectName(QStringLiteral("grdDataGrid"));
    ui->grid->setRecords(ui->records);
    placeGrid(*ui);

    QWidget *buttonParent = window;
    // With a button bar the data bar's place is set by dock below; without one it stands where the
    // design puts it.
    if (design_.buttonBar) {
        ui->buttonBar = new QWidget(window);
        ui->buttonBar->setObjectName(QStringLiteral("picButtons"));
        buttonParent = ui->buttonBar;
    } else {
        ui->dataBar->setGeometry(
            rectTw(design_.dataBar.x(), design_.dataBar.y(), design_.dataBar.width(), kDataBarHeight));
    }
    // Converts a design rectangle in twips into the widget's pixel rectangle.
    const auto place = [](const QRect &r) { return rectTw(r.x(), r.y(), r.width(), r.height()); };
    ui->acceptButton =
        toolkit::commandButton(buttonParent, design_.acceptCaption, place(design_.acceptButton));
    ui->acceptButton->setObjectName(design_.acceptName);
    ui->backButton = toolkit::commandButton(buttonParent, design_.backCaption, place(design_.backButton));
    ui->backButton->setObjectName(design_.backName);
    // The accept button runs the design's own action on this screen; the back button closes it.
    QObject::connect(ui->acceptButton, &QPushButton::clicked, ui->acceptButton,
                     [this] { handle([this] { design_.accept(*this); }); });
    QObject::connect(ui->backButton, &QPushButton::clicked, ui->backButton,
                     [this] { handle([this] { goBack(); }); });

    // An empty caption means the design has no print box; the bar is its parent only when the
    // design asks for it and the bar exists.
    if (!design_.printCaption.isEmpty()) {
        QWidget *parent = design_.printInButtonBar && ui->buttonBar ? ui->buttonBar : window;
        ui->printBox = toolkit::checkBox(parent, QString(), place(design_.printBox));
        ui->printBox->setObjectName(QStringLiteral("Check1"));
        ui->printCaption = toolkit::label(parent, design_.printCaption, place(design_.printLabel));
        ui->printCaption->setObjectName(QStringLiteral("Label1"));
        toolkit::nameBy(ui->printCaption, ui->printBox);
        toolkit::sizeToText(ui->printCaption); // the design's width wraps the caption in today's fonts
    }
    // Run with the design's own size it gives the initial layout; onResize runs it again with the
    // window's size.
    dock(*ui, design_.innerWidth, design_.innerHeight);

    // Each shortcut is owned by the window, so it lives as long as the window does.
    const auto key = [window](QKeySequence keys, std::function<void()> action) {
        QObject::connect(new QShortcut(keys, window), &QShortcut::activated, window, std::move(action));
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { handle([this] { openFindBar(); }); });
    key(QKeySequence(Qt::Key_F3), [this] { handle([this] { findAgain(FindDirection::Next); }); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_F3),
        [this] { handle([this] { findAgain(FindDirection::Previous); }); });
    key(QKeySequence(Qt::Key_F5), [this] { handle([this] { refreshQueue(); }); });

    ui->exportAction = new QAction(QStringLiteral("Exportar…"), window);
    ui->exportAction->setObjectName(QStringLiteral("actExportar"));
    ui->exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    QObject::connect(ui->exportAction, &QAction::triggered, window,
                     [this] { handle([this] { exportQueue(); }); });
    window->addAction(ui->exportAction);
    // Added to the grid as well, and with ActionsContextMenu a right click on the grid lists
    // "Exportar…".
    ui->grid->addAction(ui->exportAction);
    ui->grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Only the text boxes get the filter; the check boxes are left as they are.
    auto *takesCtrlE = new WindowTakesCtrlE(window);
    for (const auto &[index, box] : ui->textBoxes)
        box->installEventFilter(takesCtrlE);
    return ui;
}

FindBar &ReviewScreen::openFindBar() {
    ReviewControls &controls = ui();
    // The finder searches only the columns shown in text boxes, not those shown in check boxes;
    // finder and bar are made once and kept.
    if (!controls.findBar) {
        QStringList columns;
        for (const auto &[index, box] : controls.textBoxes)
            columns << box->dataField();
        controls.finder = new EntryFinder(controls.records, columns, window());
        controls.findBar = new FindBar(controls.finder, window());
    }
    controls.findBar->open(controls.grid->geometry());
    return *controls.findBar;
}

void ReviewScreen::findAgain(FindDirection direction) {
    FindBar *bar = ui().findBar;
    // With no bar, a hidden bar or an empty search text there is nothing to repeat, so the bar
    // opens instead.
    if (!bar || !bar->isVisible() || bar->textBox()->text().isEmpty()) {
        openFindBar();
        return;
    }
    if (direction == FindDirection::Next)
        bar->findNext();
    else
        bar->findPrevious();
}

void ReviewScreen::showNews() {
    ReviewControls &controls = ui();
    // The note is made once; a click on it reads the queue again just as F5 does.
    if (!controls.newsNote) {
        controls.newsNote = new NewsNote(window());
        QObject::connect(controls.newsNote, &NewsNote::clicked, window(),
                         [this] { handle([this] { refreshQueue(); }); });
    }
    controls.newsNote->open(controls.grid->geometry());
}

void ReviewScreen::refreshQueue() {
    toolkit::RecordModel &records = *ui().records;
    // A closed model has nothing to refresh or to find again.
    if (!records.isOpen())
        return;
    // The current entry by its order values, found again among the rows read afresh.
    std::vector<engine::Value> entry;
    // A negative position means no current row: the entry stays empty and only the refresh runs.
    // Otherwise one value is kept per order column, e.g. two values for a source ordered by two
    // columns.
    if (const std::int64_t here = records.absolutePosition(); here >= 0)
        for (const std::string &column : records.recordSource().orderNames())
            entry.push_back(records.value(here, records.columnIndex(QString::fromStdString(column))));
    runtime().setBusy(true);
    records.userAction([&] {
        records.refresh();
        if (entry.empty())
            return;
        // When the entry is no longer listed, positionOf gives nothing and the model stays
        // wherever the refresh left it.
        if (const std::optional<std::int64_t> position = records.positionOf(entry))
            records.moveTo(toolkit::DataAction::Bookmark, *position);
    });
    runtime().setBusy(false);
}

void ReviewScreen::exportQueue() {
    ReviewControls &controls = ui();
    // A second request while an export runs only brings its progress window forward rather than
    // starting another.
    if (controls.exportJob && controls.exportJob->running()) {
        controls.exportProgress->show();
        controls.exportProgress->raise();
        return;
    }
    // The proposed file name is the record source's FROM name with ".xlsx", e.g. "clientes.xlsx".
    const QString path = toolkit::chooseSaveFile(
        window(), {QStringLiteral("Exportar «%1»").arg(design_.caption),
                   QString::fromStdString(design_.recordSource.from()) + QStringLiteral(".xlsx"),
                   {QStringLiteral("Libro de Excel (*.xlsx)"),
                    QStringLiteral("Texto CSV separado por punto y coma (*.csv)")}});
    // An empty path means the user cancelled the file choice, and nothing is exported.
    if (!path.isEmpty())
        exportQueueTo(path);
}

void ReviewScreen::exportQueueTo(const QString &path) {
    ReviewControls &controls = ui();
    // The queue is looked up by the record source's FROM name; a name with no queue, or an export
    // already running, ends the call silently.
    const data::Queue *queue = data::findQueue(design_.recordSource.from().c_str());
    if (!queue || (controls.exportJob && controls.exportJob->running()))
        return;
    toolkit::RecordModel &records = *controls.records;
    // If writing the pending edits is refused, userAction returns false and nothing is exported,
    // so the file never misses what the user typed.
    if (records.isOpen() && !records.userAction([&] { records.writeEdits(); }))
        return;
    // The job, its progress window and their cancel and progress connections are made on the first
    // export only and reused afterwards.
    if (!controls.exportJob) {
        controls.exportJob = new QueueExportJob(window());
        auto *progress = new QProgressDialog(window());
        controls.exportProgress = progress;
        progress->setObjectName(QStringLiteral("dlgExportar"));
        progress->setWindowTitle(QStringLiteral("Exportar"));
        progress->setCancelButtonText(QStringLiteral("Cancelar"));
        progress->setWindowModality(Qt::NonModal);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        progress->setMinimumDuration(std::numeric_limits<int>::max()); // shown by the timer below only
        progress->hide();
        QueueExportJob *job = controls.exportJob;
        QObject::connect(progress, &QProgressDialog::canceled, job, [job] { job->cancel(); });
        QObject::connect(job, &QueueExportJob::progressed, progress, [progress](qint64 done, qint64 total) {
            // QProgressDialog counts in int, so the total is capped at the int maximum and done is
            // capped at the new maximum.
            progress->setMaximum(int(std::min<qint64>(total, std::numeric_limits<int>::max())));
            progress->setValue(int(std::min<qint64>(done, progress->maximum())));
        });
    }
    QueueExportJob *job = controls.exportJob;
    QProgressDialog *progress = controls.exportProgress;
    // The finished handler captures this export's path; the earlier export's handler is
    // disconnected first, or both would run and report two paths.
    QObject::disconnect(job, &QueueExportJob::finished, window(), nullptr);
    QObject::connect(job, &QueueExportJob::finished, window(),
                     [this, path](bool done, qint64 rows, const QString &problem) {
                         if (isLoaded()) // not a window closed meanwhile, which must not load again
                             handle([&] { exportFinished(done, rows, path, problem); });
                     });
    progress->setLabelText(
        QStringLiteral("Exportando «%1» a %2…").arg(design_.caption, QFileInfo(path).fileName()));
    // A range of 0 to 0 shows a busy bar until the first progress report sets a maximum.
    progress->setRange(0, 0);
    progress->setValue(0);
    // The database name is resolved to the data file's location, and the job opens its own
    // connection to that file.
    job->start(engine::DBEngine::instance().resolve(records.databaseName().toStdString()), *queue, path);
    // Parented to the dialog; if the job has already finished when the delay ends, the window is
    // never shown.
    QTimer::singleShot(kProgressDelayMs, progress, [job, progress] {
        if (job->running())
            progress->show();
    });
}

void ReviewScreen::exportFinished(bool done, qint64 rows, const QString &path, const QString &problem) {
    ui().exportProgress->hide();
    // A problem is reported first; done with no problem gives the row count; a cancelled export
    // (not done, no problem) shows no message at all.
    if (!problem.isEmpty())
        showMessage(
            QStringLiteral("No se ha podido exportar «%1» a %2.\n\n%3").arg(design_.caption, path, problem),
            toolkit::Icon::Critical);
    else if (done)
        showMessage(
            QStringLiteral("Exportadas %1 entradas de «%2» a %3.").arg(rows).arg(design_.caption, path),
            toolkit::Icon::Information);
}

void ReviewScreen::onLoad() {
    try {
        // The first read of the queue; if it fails, the user sees the data file's resolved path
        // with the error number and text, and the window unloads.
        ui().records->refresh();
    } catch (const engine::EngineError &e) {
        // A queue that cannot be read leaves no half-built window behind: say which file and why.
        const QString file = QString::fromStdString(
            engine::DBEngine::instance().resolve(ui().records->databaseName().toStdString()));
        showMessage(QStringLiteral("No se puede abrir «%1».\n\nArchivo de datos: %2\n\nError %3: %4")
                        .arg(design_.caption, file)
                        .arg(e.number())
                        .arg(QString::fromStdString(e.text())),
                    toolkit::Icon::Critical);
        unload();
    }
}

void ReviewScreen::onResize() {
    // The window's pixel size is turned back into twips, because every design rule below is in
    // twips.
    const int innerWidth = toolkit::twips(window()->width());
    const int innerHeight = toolkit::twips(window()->height());
    dock(ui(), innerWidth, innerHeight);
    if (design_.gridResize == GridResize::AboveBars) {
        // The grid keeps its left and top; its height leaves room for the data bar (345), the
        // button bar (300) and a 30-twip gap. A 6000-twip inner height with the grid's top at 120
        // gives 6000 − 120 − 345 − 300 − 30 = 5205.
        resizeGrid(innerWidth, innerHeight - gridTw_.top() - kDataBarHeight - kButtonBarHeight - 30);
    } else {
        // The grid stands right of the client fields, over the buttons: it keeps its left and its
        // margins to the right edge and to the buttons' row, which stays with the bottom edge.
        const int rightMargin = design_.innerWidth - design_.grid.right() - 1;
        const int bottomMargin = design_.innerHeight - design_.grid.bottom() - 1;
        resizeGrid(innerWidth - gridTw_.left() - rightMargin, innerHeight - gridTw_.top() - bottomMargin);
    }
    // The find bar and the note are placed over the grid's new geometry, so they follow it.
    placeGrid(ui());
    if (ui().findBar)
        ui().findBar->place(ui().grid->geometry());
    if (ui().newsNote)
        ui().newsNote->place(ui().grid->geometry());
}

// Edits are written before the window goes; a refused one keeps the window open with the user's value
// after the data bar's message, so that nothing typed is lost.
bool ReviewScreen::allowsUnload() {
    // Whether the window may close is whatever release says; the hourglass is cleared in both
    // cases.
    const bool closed = ui().records->release();
    runtime().setBusy(false);
    return closed;
}

void ReviewScreen::onUnload() {
    runtime().setBusy(false);
    // An export still running stops and leaves no file; its thread, never waited for, removes it as it ends.
    if (ui().exportJob)
        ui().exportJob->cancel();
}

void ReviewScreen::goBack() {
    runtime().setBusy(false);
    unload();
}

// absolutePosition counts from 0, so the first row shows "Record: 1", and -1 (no current row)
// shows "Record: 0".
void ReviewScreen::showPosition() {
    runtime().setBusy(false);
    ui().dataBar->setCaption(QStringLiteral("Record: ") +
                             QString::number(ui().records->absolutePosition() + 1));
}

void ReviewScreen::reportDataError(const QString &text, bool &handled) {
    showMessage(QStringLiteral("Data error event hit err:") + text);
    // Marking the error handled keeps the model from handling it again once this message has been
    // shown.
    handled = true;
    // No reposition follows a failed action; the hourglass of its start must not stay.
    runtime().setBusy(false);
}

// The docked bars stretch along the bottom edge; on the screen without them the buttons, the print
// box and the data bar keep their distance to the bottom edge.
void ReviewScreen::dock(const ReviewControls &ui, int innerWidth, int innerHeight) {
    if (design_.buttonBar) {
        // The data bar takes the bottom strip of the window and the button bar the strip right
        // above it: a 6000-twip inner height puts them at y 5655 and 5355.
        ui.dataBar->setGeometry(rectTw(0, innerHeight - kDataBarHeight, innerWidth, kDataBarHeight));
        ui.buttonBar->setGeometry(
            rectTw(0, innerHeight - kDataBarHeight - kButtonBarHeight, innerWidth, kButtonBarHeight));
        return;
    }
    // Down is how much taller the window is than its design, and every bottom control moves down
    // by that much.
    const int down = innerHeight - design_.innerHeight;
    const auto below = [down](QWidget *w, const QRect &r, int width) {
        w->setGeometry(rectTw(r.x(), r.y() + down, width, r.height()));
    };
    const QRect bar = design_.dataBar;
    // The data bar keeps its designed right margin. With a 9000-wide design and the bar at x 120,
    // 4000 wide, the margin is 4880; a 10000-wide window then gives 5000, and a window too narrow
    // gives 0.
    below(ui.dataBar, bar, std::max(innerWidth - bar.x() - (design_.innerWidth - bar.x() - bar.width()), 0));
    below(ui.acceptButton, design_.acceptButton, design_.acceptButton.width());
    below(ui.backButton, design_.backButton, design_.backButton.width());
    if (ui.printBox) {
        below(ui.printBox, design_.printBox, design_.printBox.width());
        // The caption is only moved, keeping the width that sizeToText gave it.
        ui.printCaption->move(px(design_.printLabel.x()), px(design_.printLabel.y() + down));
    }
}

// A grid has no negative size: a window too small for it leaves that side as it was.
void ReviewScreen::resizeGrid(int width, int height) {
    // A negative size means the window is too small for the grid, and that side keeps its previous
    // value.
    if (width >= 0)
        gridTw_.setWidth(width);
    if (height >= 0)
        gridTw_.setHeight(height);
}

void ReviewScreen::placeGrid(const ReviewControls &ui) {
    // gridTw_ holds twips; rectTw turns it into the pixel geometry that the widget gets.
    ui.grid->setGeometry(rectTw(gridTw_.x(), gridTw_.y(), gridTw_.width(), gridTw_.height()));
}

} // namespace review
