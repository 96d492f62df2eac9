#include "intake/form_atencion_clientes.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "engine/database.h"
#include "intake/client_intake_store.h"
#include "toolkit/runtime.h"
#include "toolkit/twips.h"

namespace intake {

namespace {

// One row of a frame: a label directly above the box it names. Positions are twips inside the frame;
// every label and box stands at left 240, labels 255 high unless given, boxes 285 high.
struct BoxRow {
    int label;
    const char *caption;
    int labelTop, labelWidth;
    int box;
    int boxTop, boxWidth;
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
constexpr int kSellerHidden = 19;

constexpr int kRowLeft = 240;
constexpr int kBoxHeight = 285;

}  // namespace

FormAtencion_clientes::FormAtencion_clientes(toolkit::Runtime &runtime, engine::DBEngine &dbEngine)
    : Form(runtime, QStringLiteral("FormAtencion_clientes")), dbEngine_(dbEngine) {}

void FormAtencion_clientes::createControls(QWidget *window) {
    using toolkit::rectTw;
    window->setWindowTitle(QStringLiteral("Atención a Clientes"));
    window->setGeometry(rectTw(2325, 570, 7845, 7560));

    const auto makeFrame = [window](const char *name, const char *caption, QRect rect) {
        auto *frame = new QGroupBox(QString::fromUtf8(caption), window);
        frame->setObjectName(QString::fromLatin1(name));
        frame->setGeometry(rect);
        return frame;
    };
    frame1_ = makeFrame("Frame1", "Datos de Cliente", rectTw(240, 120, 3495, 7215));
    frame2_ = makeFrame("Frame2", "Datos de la Propiedad", rectTw(4080, 120, 3495, 5415));

    QWidget *previous = nullptr;
    const auto makeRows = [&](QGroupBox *frame, const auto &rows) {
        for (const BoxRow &row : rows) {
            auto *label = new QLabel(QString::fromUtf8(row.caption), frame);
            label->setObjectName(QStringLiteral("Label%1").arg(row.label));
            label->setGeometry(rectTw(kRowLeft, row.labelTop, row.labelWidth, row.labelHeight));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label_[static_cast<size_t>(row.label)] = label;

            auto *box = new QLineEdit(frame);
            box->setObjectName(QStringLiteral("Text%1").arg(row.box));
            box->setGeometry(rectTw(kRowLeft, row.boxTop, row.boxWidth, kBoxHeight));
            text_[static_cast<size_t>(row.box)] = box;
            if (previous)
                QWidget::setTabOrder(previous, box);
            previous = box;
        }
    };
    makeRows(frame1_, kClientRows);
    makeRows(frame2_, kPropertyRows);
    text_[6]->setText(QStringLiteral("0"));

    const auto makeButton = [&](const char *name, const char *caption, QRect rect) {
        auto *button = new QPushButton(QString::fromUtf8(caption), window);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(rect);
        button->setAutoDefault(false);  // no default button: Enter in a box presses nothing
        QWidget::setTabOrder(previous, button);
        previous = button;
        return button;
    };
    // Keyboard order after the boxes: "&Aceptar", "&Nuevo cliente", "&Volver".
    command2_ = makeButton("Command2", "&Aceptar", rectTw(4560, 6720, 1335, 615));
    command1_ = makeButton("Command1", "&Nuevo cliente", rectTw(5280, 5880, 1215, 615));
    command3_ = makeButton("Command3", "&Volver", rectTw(6000, 6720, 1215, 615));

    // Connected after the design is set, so building the window raises no change event.
    QObject::connect(text_[1], &QLineEdit::textChanged, window, [this] { handle([this] { Text1_Change(); }); });
    QObject::connect(command1_, &QPushButton::clicked, window, [this] { handle([this] { Command1_Click(); }); });
    QObject::connect(command2_, &QPushButton::clicked, window, [this] { handle([this] { Command2_Click(); }); });
    QObject::connect(command3_, &QPushButton::clicked, window, [this] { handle([this] { Command3_Click(); }); });

    text_[1]->setFocus();
}

void FormAtencion_clientes::controlsDestroyed() {
    text_.fill(nullptr);
    label_.fill(nullptr);
    frame1_ = frame2_ = nullptr;
    command1_ = command2_ = command3_ = nullptr;
}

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
    const QString type = Text(1)->text();
    if (type == QLatin1String("comprador")) {
        for (int box : kBuyerHidden)
            Text(box)->hide();
    } else if (type == QLatin1String("vendedor")) {
        Text(kSellerHidden)->hide();
    } else {
        for (int box : kBuyerHidden)
            Text(box)->show();
        Text(kSellerHidden)->show();
    }
}

void FormAtencion_clientes::Command1_Click() {
    for (int box = 1; box <= 19; ++box)
        Text(box)->setText(QString());
}

// A failure (missing file, refused value) leaves the engine's error to the runtime's boundary, which
// shows it; nothing is stored and the window stays as it is.
void FormAtencion_clientes::Command2_Click() {
    IntakeTexts texts;
    for (int box = 1; box <= 19; ++box)
        texts[static_cast<size_t>(box - 1)] = Text(box)->text().toStdString();
    storeClientWithProperty(dbEngine_, texts);
    runtime().MsgBox(QStringLiteral("Cliente insertado"), toolkit::vbInformation);
}

void FormAtencion_clientes::Command3_Click() { Hide(); }

}  // namespace intake
