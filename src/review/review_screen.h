#pragma once
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "engine/records/record_source.h"
#include "toolkit/form.h"

class QAction;
class QCheckBox;
class QLabel;
class QProgressDialog;
class QPushButton;

namespace toolkit {
class BoundCheckBox;
class BoundTextBox;
class DataBar;
class DataGrid;
class FieldMapper;
class QueueWatch;
class RecordModel;
} // namespace toolkit

namespace review {

class EntryFinder;
class FindBar;
class NewsNote;
class QueueExportJob;
class ReviewScreen;
enum class FindDirection;

// One field row of a review screen: a label and the control bound to one column. Twips.
struct FieldRow {
    int index;          // shared index of txtFields / chkFields / lblLabels
    QString column;     // the data field, as the record source names it
    bool check = false; // yes/no: a check box of chkFields, else a text box of txtFields
    int maxLength = 0;  // 0: input not limited
    QRect label;        // lblLabels(index)
    QRect field;        // txtFields(index) or chkFields(index)
};

// How the grid follows the window (see onResize).
enum class GridResize {
    AboveBars,    // full inner width; grows down to 30 twips above the docked button bar
    BesideFields, // keeps its left; fills to the right margin and down to the buttons' row
};

// Everything that tells the five review screens apart. Positions and sizes in twips.
struct ScreenDesign {
    QString name; // the window's name, e.g. "frmClientesPendientes"
    QString caption;
    int innerWidth;
    int innerHeight;
    engine::RecordSource recordSource; // what the data bar lists
    QString designSql;                 // the same query in the SQL text of the screen's design
    std::vector<FieldRow> fields;
    QRect grid;                        // designed rectangle; width and height follow the window once shown
    bool gridLeftFromSettings = false; // the clients-pending grid's left is a build setting
    GridResize gridResize = GridResize::AboveBars;
    // Buttons: in the docked button bar picButtons (cmdAgregar / cmdCerrar, with access keys), or
    // directly on the window (Command2 / Command1) next to an undocked data bar.
    bool buttonBar = true;
    QString acceptName, backName;
    QString acceptCaption, backCaption;
    QRect acceptButton, backButton; // inside picButtons, or on the window
    QRect dataBar;                  // only when there is no button bar; else docked at the bottom
    // The print box (Check1 and Label1) that nothing reads; empty caption: none.
    QString printCaption;
    QRect printBox, printLabel;
    bool printInButtonBar = false;
    std::function<void(ReviewScreen &)> accept; // the accept button's action
};

constexpr int kDataBarHeight = 345;
constexpr int kButtonBarHeight = 300;

// The controls of a review screen. Field rows are found by their index (the design's, shared by a
// row's label and box) or by their column.
struct ReviewControls {
    toolkit::RecordModel *records; // the queue: its rows, current row and pending edits
    toolkit::FieldMapper *fields;  // binds the boxes to the record model
    toolkit::DataBar *dataBar;
    toolkit::DataGrid *grid;
    std::map<int, toolkit::BoundTextBox *> textBoxes;
    std::map<int, toolkit::BoundCheckBox *> checkBoxes;
    std::map<int, QLabel *> captions;
    QWidget *buttonBar = nullptr; // none on the screen whose buttons stand on the window
    QPushButton *acceptButton;
    QPushButton *backButton;
    QCheckBox *printBox = nullptr; // none on screens without one
    QLabel *printCaption = nullptr;
    // Made when the user first asks to find (Ctrl+F, F3): until then the window holds the design only.
    EntryFinder *finder = nullptr;
    FindBar *findBar = nullptr;
    // Watches the queue for changes made at other desks while the screen is open; its note is made
    // when the first news comes.
    toolkit::QueueWatch *watch = nullptr;
    NewsNote *newsNote = nullptr;
    // "Exportar…" (Ctrl+E), also the grid's context menu; the job and its progress window are made by
    // the first export.
    QAction *exportAction = nullptr;
    QueueExportJob *exportJob = nullptr;
    QProgressDialog *exportProgress = nullptr;

    toolkit::BoundTextBox *text(int index) const; // nullptr when the row has no text box
    toolkit::BoundCheckBox *check(int index) const;
    QLabel *caption(int index) const;
    toolkit::BoundTextBox *textFor(const QString &column) const;
};

// The review screen frame: a data bar running the queue's record source, bound fields with their
// labels, a grid listing the queue, an accept and a back button. One class; the five screens are
// instances of it built from their ScreenDesign.
class ReviewScreen : public toolkit::FormOf<ReviewControls> {
public:
    ReviewScreen(toolkit::Runtime &runtime, ScreenDesign design);
    ~ReviewScreen() override;

    const ScreenDesign &design() const { return design_; }
    toolkit::RecordModel &records() { return *ui().records; }

    // The grid's rectangle in twips, as the resize rule keeps it (the widget shows it rounded to pixels).
    QRect gridTwips() const { return gridTw_; }

    // Ctrl+F: the find bar, shown over the grid with its text focused.
    FindBar &openFindBar();
    // F3 and Shift+F3: the next or previous entry with the bar's text; the bar opens when it has none.
    void findAgain(FindDirection direction);
    // F5 (or a click on the note that the queue changed elsewhere): the queue read again, the pending
    // edits written first as a move writes them (a refused write is said and loses nothing); the
    // current entry stays current while the queue still lists it.
    void refreshQueue();
    // Ctrl+E (or "Exportar…" in the grid's context menu): the whole queue, in its order and with every
    // column the grid lists, to a spreadsheet file the user names (toolkit::chooseSaveFile, .xlsx or
    // .csv), written in the background with a progress window that can cancel it. Pending edits are
    // written first, so the file holds what the queue holds.
    void exportQueue();
    // The same to `path`, asking for no name.
    void exportQueueTo(const QString &path);

protected:
    std::unique_ptr<ReviewControls> createUi(QWidget *window) override;
    void onLoad() override;
    void onResize() override;
    bool allowsUnload() override;
    void onUnload() override;

private:
    void showPosition();
    void showNews();
    void exportFinished(bool done, qint64 rows, const QString &path, const QString &problem);
    void reportDataError(const QString &text, bool &handled);
    void goBack();
    void dock(const ReviewControls &ui, int innerWidth, int innerHeight);
    void resizeGrid(int width, int height);
    void placeGrid(const ReviewControls &ui);

    ScreenDesign design_;
    QRect gridTw_;
};

} // namespace review
