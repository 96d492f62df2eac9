#pragma once
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "engine/record_source.h"
#include "toolkit/form.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace toolkit {
class BoundCheckBox;
class BoundTextBox;
class DataBar;
class DataGrid;
enum class DataAction;
}  // namespace toolkit

namespace review {

class ReviewScreen;

// One field row of a review screen: a label and the control bound to one column. Twips.
struct FieldRow {
    int index;           // shared index of txtFields / chkFields / lblLabels
    QString column;      // the data field, as the record source names it
    bool check = false;  // yes/no: a check box of chkFields, else a text box of txtFields
    int maxLength = 0;   // 0: input not limited
    QRect label;         // lblLabels(index)
    QRect field;         // txtFields(index) or chkFields(index)
};

// How the grid follows the window (see onResize).
enum class GridResize {
    AboveBars,      // full inner width; grows down to 30 twips above the docked button bar
    BesideFields,   // keeps its left; fills to the right margin and down to the buttons' row
};

// Everything that tells the five review screens apart. Positions and sizes in twips.
struct ScreenDesign {
    QString name;          // the window's name, e.g. "frmClientesPendientes"
    QString caption;
    int innerWidth;
    int innerHeight;
    engine::RecordSource recordSource;  // what the data bar lists
    QString designSql;                  // the same query in the SQL text of the screen's design
    std::vector<FieldRow> fields;
    QRect grid;            // designed rectangle; width and height follow the window once shown
    bool gridLeftFromSettings = false;  // the clients-pending grid's left is a build setting
    GridResize gridResize = GridResize::AboveBars;
    // Buttons: in the docked button bar picButtons (cmdAgregar / cmdCerrar, with access keys), or
    // directly on the window (Command2 / Command1) next to an undocked data bar.
    bool buttonBar = true;
    QString acceptName, backName;
    QString acceptCaption, backCaption;
    QRect acceptButton, backButton;  // inside picButtons, or on the window
    QRect dataBar;                   // only when there is no button bar; else docked at the bottom
    // The print box (Check1 and Label1) that nothing reads; empty caption: none.
    QString printCaption;
    QRect printBox, printLabel;
    bool printInButtonBar = false;
    std::function<void(ReviewScreen &)> accept;  // the accept button's action
};

constexpr int kDataBarHeight = 345;
constexpr int kButtonBarHeight = 300;

// The review screen frame: a data bar running the queue's record source, bound fields with their
// labels, a grid listing the queue, an accept and a back button. One class; the five screens are
// instances of it built from their ScreenDesign.
class ReviewScreen : public toolkit::Form {
public:
    ReviewScreen(toolkit::Runtime &runtime, ScreenDesign design);
    ~ReviewScreen() override;

    const ScreenDesign &design() const { return design_; }

    // Controls; referencing one loads the window (hidden) first.
    toolkit::DataBar *datPrimaryRS();
    toolkit::BoundTextBox *txtFields(int index);
    toolkit::BoundCheckBox *chkFields(int index);
    QLabel *lblLabels(int index);
    toolkit::DataGrid *grdDataGrid();
    QPushButton *acceptButton();  // cmdAgregar, or Command2
    QPushButton *backButton();    // cmdCerrar, or Command1
    QCheckBox *Check1();          // nullptr on screens without a print box
    QWidget *picButtons();        // nullptr on the screen without a button bar

    // The grid's rectangle in twips, as the resize rule keeps it (the widget shows it rounded to pixels).
    QRect gridTwips() const { return gridTw_; }

protected:
    void createControls(QWidget *window) override;
    void onLoad() override;
    void onResize() override;
    bool allowsUnload() override;
    void onUnload() override;
    void controlsDestroyed() override;

private:
    void datPrimaryRS_Validate(toolkit::DataAction &action, bool &save);
    void datPrimaryRS_Reposition();
    void datPrimaryRS_Error(int DataErr, const QString &errorText, int &Response);
    void backClick();  // cmdCerrar_Click / Command1_Click
    void dock(int innerWidth, int innerHeight);
    void setGridWidth(int width);
    void setGridHeight(int height);
    void placeGrid();

    ScreenDesign design_;
    QRect gridTw_;
    toolkit::DataBar *data_ = nullptr;
    toolkit::DataGrid *grid_ = nullptr;
    std::map<int, toolkit::BoundTextBox *> text_;
    std::map<int, toolkit::BoundCheckBox *> check_;
    std::map<int, QLabel *> labels_;
    QWidget *buttonBar_ = nullptr;
    QPushButton *accept_ = nullptr;
    QPushButton *back_ = nullptr;
    QCheckBox *print_ = nullptr;
    QLabel *printLabel_ = nullptr;
};

}  // namespace review
