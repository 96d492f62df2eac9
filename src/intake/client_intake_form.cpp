#include "intake/client_intake_form.h"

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
    {11, "Tipo", 360, 3015, 11, 600, 3015},       {19, "Tasación", 960, 1815, 19, 1200, 1095},
    {12, "Teléfono", 1560, 3015, 12, 1800, 3015}, {13, "Código Postal", 2160, 2295, 13, 2400, 3015},
    {14, "Calle", 2760, 2415, 14, 3000, 3015},    {16, "Número", 3360, 2055, 16, 3600, 3015},
    {17, "Ciudad", 3960, 2895, 17, 4200, 3015},   {18, "Provincia", 4560, 1455, 18, 4800, 3015},
};

// The property boxes that follow the client type.
constexpr int kBuyerHidden[] = {12, 13, 14, 16};
constexpr int kSellerHidden = 19;

constexpr int kRowLeft = 240;
constexpr int kBoxHeight = 285;

} // namespace

ClientIntakeForm::ClientIntakeForm(toolkit::Runtime &runtime, engine::DBEngine &dbEngine)
    : FormOf(runtime, QStringLiteral("FormAtencion_clientes")), dbEngine_(dbEngine) {}

std::unique_ptr<ClientIntakeControls> ClientIntakeForm::createUi(QWidget *window) {
    using toolkit::rectTw;
    toolkit::designWindow(window, QStringLiteral("Atención a Clientes"), rectTw(2325, 570, 7845, 7560),
                          toolkit::Border::Sizable);
    auto ui = std::make_unique<ClientIntakeControls>();

    ui->clientFrame =
        toolkit::frame(window, QStringLiteral("Datos de Cliente"), rectTw(240, 120, 3495, 7215));
    ui->clientFrame->setObjectName(QStringLiteral("Frame1"));
    ui->propertyFrame =
        toolkit::frame(window, QStringLiteral("Datos de la Propiedad"), rectTw(4080, 120, 3495, 5415));
    ui->propertyFrame->setObjectName(QStringLiteral("Frame2"));

    const auto makeRows = [&ui](QGroupBox *frame, const auto &rows) {
        for (const BoxRow &row : rows) {
            QLabel *label = toolkit::label(frame, QString::fromUtf8(row.caption),
                                           rectTw(kRowLeft, row.labelTop, row.labelWidth, row.labelHeight));
            label->setObjectName(QStringLiteral("Label%1").arg(row.label));
            ui->label[static_cast<size_t>(row.label)] = label;
            QLineEdit *box = toolkit::textBox(frame, rectTw(kRowLeft, row.boxTop, row.boxWidth, kBoxHeight));
            box->setObjectName(QStringLiteral("Text%1").arg(row.box));
            ui->box[static_cast<size_t>(row.box)] = box;
            toolkit::nameBy(label, box);
        }
    };
    makeRows(ui->clientFrame, kClientRows);
    makeRows(ui->propertyFrame, kPropertyRows);
    ui->box[6]->setText(QStringLiteral("0"));

    const auto makeButton = [window](const char *name, const QString &caption, QRect rect) {
        QPushButton *button = toolkit::commandButton(window, caption, rect);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    ui->acceptButton = makeButton("Command2", QStringLiteral("&Aceptar"), rectTw(4560, 6720, 1335, 615));
    ui->newClientButton =
        makeButton("Command1", QStringLiteral("&Nuevo cliente"), rectTw(5280, 5880, 1215, 615));
    ui->backButton = makeButton("Command3", QStringLiteral("&Volver"), rectTw(6000, 6720, 1215, 615));

    // The on-screen order: client boxes, property boxes, then the buttons.
    const auto t = [&ui](int n) -> QWidget * { return ui->box[static_cast<size_t>(n)]; };
    setTabOrder({t(1),
                 t(2),
                 t(3),
                 t(4),
                 t(5),
                 t(6),
                 t(7),
                 t(8),
                 t(9),
                 t(15),
                 t(10),
                 t(11),
                 t(19),
                 t(12),
                 t(13),
                 t(14),
                 t(16),
                 t(17),
                 t(18),
                 ui->acceptButton,
                 ui->newClientButton,
                 ui->backButton});

    // Connected after the design is set, so building the window raises no change event.
    on(ui->box[1], &QLineEdit::textChanged, [this] { showBoxesForType(); });
    on(ui->newClientButton, &QPushButton::clicked, [this] { clearBoxes(); });
    on(ui->acceptButton, &QPushButton::clicked, [this] { storeClient(); });
    on(ui->backButton, &QPushButton::clicked, [this] { hide(); });
    return ui;
}

// Each branch sets only the boxes it names; the others keep the visibility of the previous change.
void ClientIntakeForm::showBoxesForType() {
    const auto box = [this](int number) { return ui().box[static_cast<size_t>(number)]; };
    const QString type = box(1)->text();
    if (type == QLatin1String("comprador")) {
        for (int number : kBuyerHidden)
            box(number)->hide();
    } else if (type == QLatin1String("vendedor")) {
        box(kSellerHidden)->hide();
    } else {
        for (int number : kBuyerHidden)
            box(number)->show();
        box(kSellerHidden)->show();
    }
}

void ClientIntakeForm::clearBoxes() {
    for (int number = 1; number <= 19; ++number)
        ui().box[static_cast<size_t>(number)]->setText(QString());
}

// A failure (missing file, refused value) leaves the engine's error to the runtime's boundary, which
// shows it; nothing is stored and the window stays as it is.
void ClientIntakeForm::storeClient() {
    const auto text = [this](int number) {
        return ui().box[static_cast<size_t>(number)]->text().toStdString();
    };
    const NewClient client{text(1), text(2), text(3), text(4),  text(5), text(6),
                           text(7), text(8), text(9), text(15), text(10)};
    const NewProperty property{text(11), text(12), text(13), text(14),
                               text(16), text(17), text(18), text(19)};
    storeClientWithProperty(dbEngine_, client, property);
    showMessage(QStringLiteral("Cliente insertado"), toolkit::Icon::Information);
}

} // namespace intake
