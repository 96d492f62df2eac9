/*
 * Builds and drives the "Atención a Clientes" window from a table of label-and-box rows, and
 * addresses every control by its design number. Text(n) and Label(n) take the n in "Text<n>" and
 * "Label<n>". createControls fills the arrays and pointers that hold the controls, and
 * controlsDestroyed nulls them again. Each accessor calls window() before reading its slot. Typing
 * the client type shows or hides property boxes, Nuevo cliente empties all nineteen boxes, Aceptar
 * stores the client and its property in one call, and Volver hides the window.
 */
#include "intake/form_atencion_clientes.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "engine/database.h"
#include "intake/client_intake_store.h"
#include "toolkit/accessibility.h"
#include "toolkit/controls.h"
#include "toolkit/runtime.h"
#include "toolkit/twips.h"

namespace intake {

namespace {

// One row of a frame: a label directly above the box it names. Positions are twips inside the frame;
// every label and box stands at left 240, labels 255 high unless given, boxes 285 high.
struct BoxRow {
    // Label and box numbers are design names, not positions. The client's phone row has label 8
    // and box 7, and its postal code row has label 7 and box 8.
    int label;
    const char *caption;
    // Tops are absolute twips within the frame. Each label sits 600 below the previous one and its
    // box 240 below it, so the first row has its label at 360 and its box at 600.
    int labelTop, labelWidth;
    int box;
    int boxTop, boxWidth;
    // Only N.I.F. overrides this, with 375.
    int labelHeight = 255;
};

// Rows in keyboard order (the on-screen order, top to bottom).
const BoxRow kClientRows[] = {
    {1, "Tipo", 360, 2055, 1, 600, 3015},
    {2, "Nombre", 960, 2055, 2, 1200, 3015},
    {3, "Primer Apellido", 1560, 2055, 3, 1800, 3015},
    {4, "Segundo Apellido", 2160, 2055, 4, 2400, 3015},
    {5, "N.I.F.", 2760, 2055, 5, 3000, 975, 375},
    {6, "Edad", 3360, 1215, 6, 3600, 375},
    {8, "Teléfono", 3960, 1935, 7, 4200, 975},
    {7, "Código Postal", 4560, 2055, 8, 4800, 615},
    {9, "Calle", 5160, 2055, 9, 5400, 3015},
    {15, "Número", 5760, 2295, 15, 6000, 3015},
    {10, "Ciudad", 6360, 2055, 10, 6600, 3015},
};
// Tasación (box 19) is listed second, so it follows Tipo on screen and in the keyboard order
// despite its number.
const BoxRow kPropertyRows[] = {
    {11, "Tipo", 360, 3015, 11, 600, 3015},
    {19, "Tasación", 960, 1815, 19, 1200, 1095},
    {12, "Teléfono", 1560, 3015, 12, 1800, 3015},
    {13, "Código Postal", 2160, 2295, 13, 2400, 3015},
    {14, "Calle", 2760, 2415, 14, 3000, 3015},
    {16, "Número", 3360, 2055, 16, 3600, 3015},
    {17, "Ciudad", 3960, 2895, 17, 4200, 3015},
    {18, "Provincia", 4560, 1455, 18, 4800, 3015},
};

// The property boxes that follow the client type.
constexpr int kBuyerHidden[] = {12, 13, 14, 16};
// Only Tasación hides for a seller. kBuyerHidden holds the property's phone, postal code, street
// and number.
constexpr int kSellerHidden = 19;

constexpr int kRowLeft = 240;
constexpr int kBoxHeight = 285;

}  // namespace

// The engine is held by reference and must outlive the form for Command2_Click to use it.
FormAtencion_clientes::FormAtencion_clientes(toolkit::Runtime &runtime, engine::DBEngine &dbEngine)
    : Form(runtime, QStringLiteral("FormAtencion_clientes")), dbEngine_(dbEngine) {}

void FormAtencion_clientes::createControls(QWidget *window) {
    using toolkit::rectTw;
    toolkit::designWindow(window, QStringLiteral("Atención a Clientes"), rectTw(2325, 570, 7845, 7560),
                          toolkit::Border::Sizable);

    frame1_ = toolkit::frame(window, QStringLiteral("Datos de Cliente"), rectTw(240, 120, 3495, 7215));
    frame1_->setObjectName(QStringLiteral("Frame1"));
    frame2_ = toolkit::frame(window, QStringLiteral("Datos de la Propiedad"), rectTw(4080, 120, 3495, 5415));
    frame2_->setObjectName(QStringLiteral("Frame2"));

    // Each label goes into label_ at its label number and each box into text_ at its box number,
    // so no row fills slot 0 of either array.
    const auto makeRows = [this](QGroupBox *frame, const auto &rows) {
        for (const BoxRow &row : rows) {
            QLabel *label = toolkit::label(frame, QString::fromUtf8(row.caption),
                                           rectTw(kRowLeft, row.labelTop, row.labelWidth, row.labelHeight));
            label->setObjectName(QStringLiteral("Label%1").arg(row.label));
            label_[static_cast<size_t>(row.label)] = label;
            QLineEdit *box = toolkit::textBox(frame, rectTw(kRowLeft, row.boxTop, row.boxWidth, kBoxHeight));
            box->setObjectName(QStringLiteral("Text%1").arg(row.box));
            text_[static_cast<size_t>(row.box)] = box;
            toolkit::nameBy(label, box);
        }
    };
    makeRows(frame1_, kClientRows);
    makeRows(frame2_, kPropertyRows);
    // Edad is the only box given a starting text here. Nuevo cliente later empties it instead of
    // setting "0" again.
    text_[6]->setText(QStringLiteral("0"));

    const auto makeButton = [window](const char *name, const QString &caption, QRect rect) {
        QPushButton *button = toolkit::commandButton(window, caption, rect);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    command2_ = makeButton("Command2", QStringLiteral("&Aceptar"), rectTw(4560, 6720, 1335, 615));
    command1_ = makeButton("Command1", QStringLiteral("&Nuevo cliente"), rectTw(5280, 5880, 1215, 615));
    command3_ = makeButton("Command3", QStringLiteral("&Volver"), rectTw(6000, 6720, 1215, 615));

    // The on-screen order: client boxes, property boxes, then the buttons.
    const auto t = [this](int n) -> QWidget * { return text_[static_cast<size_t>(n)]; };
    // Follows the row tables, not the box numbers: 15 comes between 9 and 10, and 19 between 11
    // and 12. The buttons come as Aceptar, Nuevo cliente, Volver, that is Command2, Command1,
    // Command3.
    setTabOrder({t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), t(9), t(15), t(10), t(11), t(19), t(12),
                 t(13), t(14), t(16), t(17), t(18), command2_, command1_, command3_});

    // Connected after the design is set, so building the window raises no change event.
    on(text_[1].data(), &QLineEdit::textChanged, [this] { Text1_Change(); });
    on(command1_.data(), &QPushButton::clicked, [this] { Command1_Click(); });
    on(command2_.data(), &QPushButton::clicked, [this] { Command2_Click(); });
    on(command3_.data(), &QPushButton::clicked, [this] { Command3_Click(); });
}

// Nulls every stored pointer, so no slot still points at a control that has been destroyed.
void FormAtencion_clientes::controlsDestroyed() {
    text_.fill(nullptr);
    label_.fill(nullptr);
    frame1_ = frame2_ = nullptr;
    command1_ = command2_ = command3_ = nullptr;
}

// at() throws std::out_of_range for a number past the array. A negative number also throws,
// because Text(-1) casts to the largest size_t. A slot that no row fills, such as 0, gives null.
QLineEdit *FormAtencion_clientes::Text(int number) {
    window();
    return text_.at(static_cast<size_t>(number));
}

QLabel *FormAtencion_clientes::Label(int number) {
    window();
    return label_.at(static_cast<size_t>(number));
}

QGroupBox *FormAtencion_clientes::Frame1() {
    window();
    return frame1_;
}

QGroupBox *FormAtencion_clientes::Frame2() {
    window();
    return frame2_;
}

// Command1 is Nuevo cliente, Command2 Aceptar and Command3 Volver, as createControls captions
// them.
QPushButton *FormAtencion_clientes::Command1() {
    window();
    return command1_;
}

QPushButton *FormAtencion_clientes::Command2() {
    window();
    return command2_;
}

QPushButton *FormAtencion_clientes::Command3() {
    window();
    return command3_;
}

// Each branch sets only the boxes it names; the others keep the visibility of the previous change.
void FormAtencion_clientes::Text1_Change() {
    // The comparison is exact and case-sensitive, so "Comprador" or " comprador" falls to the last
    // branch and shows every box.
    const QString type = Text(1)->text();
    if (type == QLatin1String("comprador")) {
        for (int box : kBuyerHidden)
            Text(box)->hide();
    } else if (type == QLatin1String("vendedor")) {
        Text(kSellerHidden)->hide();
    } else {
        // Any other text, including the empty one that Nuevo cliente leaves, shows all five boxes
        // that the two types can hide.
        for (int box : kBuyerHidden)
            Text(box)->show();
        Text(kSellerHidden)->show();
    }
}

void FormAtencion_clientes::Command1_Click() {
    // Box 1 is emptied first. If it held text, its change signal runs Text1_Change and shows the
    // hidden property boxes again.
    for (int box = 1; box <= 19; ++box)
        Text(box)->setText(QString());
}

// A failure (missing file, refused value) leaves the engine's error to the runtime's boundary, which
// shows it; nothing is stored and the window stays as it is.
void FormAtencion_clientes::Command2_Click() {
    // Texts are passed on unchanged. Turning them into column values is left to the store and the
    // engine.
    const auto text = [this](int box) { return Text(box)->text().toStdString(); };
    // The arguments follow NewClient's member order, so box 15 (number) comes before box 10
    // (city).
    const NewClient client{text(1), text(2), text(3), text(4), text(5), text(6),
                           text(7), text(8), text(9), text(15), text(10)};
    // NewProperty puts appraisal last, so box 19 comes last here although it is second on screen.
    const NewProperty property{text(11), text(12), text(13), text(14), text(16), text(17), text(18), text(19)};
    storeClientWithProperty(dbEngine_, client, property);
    showMessage(QStringLiteral("Cliente insertado"), toolkit::Icon::Information);
}

// Only hides the window. Nothing here empties the boxes.
void FormAtencion_clientes::Command3_Click() { hide(); }

}  // namespace intake
