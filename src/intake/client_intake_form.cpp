#include "intake/client_intake_form.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <vector>

#include "engine/database.h"
#include "intake/client_intake_store.h"
#include "toolkit/accessibility.h"
#include "toolkit/controls.h"
#include "toolkit/runtime.h"
#include "toolkit/twips.h"

namespace intake {

namespace {

using enum IntakeField;

// One row of a frame: a label directly above the box it names. Positions are twips inside the frame;
// every label and box stands at left 240, labels 255 high unless given, boxes 285 high. The box's
// objectName is the field's ("Text<n>"); the label keeps the design's own number.
struct BoxRow {
    IntakeField field;
    const char *caption;
    int label; // objectName "Label<label>"
    int labelTop, labelWidth;
    int boxTop, boxWidth;
    int labelHeight = 255;
    std::string NewClient::*client = nullptr; // what the box's text fills: the client's or the property's
    std::string NewProperty::*property = nullptr;
};

// Rows in keyboard order (the on-screen order, top to bottom).
// clang-format off
const BoxRow kClientRows[] = {
    {.field = ClientType, .caption = "Tipo", .label = 1,
     .labelTop = 360, .labelWidth = 2055, .boxTop = 600, .boxWidth = 3015, .client = &NewClient::type},
    {.field = Name, .caption = "Nombre", .label = 2,
     .labelTop = 960, .labelWidth = 2055, .boxTop = 1200, .boxWidth = 3015, .client = &NewClient::name},
    {.field = FirstSurname, .caption = "Primer Apellido", .label = 3,
     .labelTop = 1560, .labelWidth = 2055, .boxTop = 1800, .boxWidth = 3015, .client = &NewClient::firstSurname},
    {.field = SecondSurname, .caption = "Segundo Apellido", .label = 4,
     .labelTop = 2160, .labelWidth = 2055, .boxTop = 2400, .boxWidth = 3015, .client = &NewClient::secondSurname},
    {.field = Nif, .caption = "N.I.F.", .label = 5,
     .labelTop = 2760, .labelWidth = 2055, .boxTop = 3000, .boxWidth = 975, .labelHeight = 375, .client = &NewClient::nif},
    {.field = Age, .caption = "Edad", .label = 6,
     .labelTop = 3360, .labelWidth = 1215, .boxTop = 3600, .boxWidth = 375, .client = &NewClient::age},
    {.field = Phone, .caption = "Teléfono", .label = 8,
     .labelTop = 3960, .labelWidth = 1935, .boxTop = 4200, .boxWidth = 975, .client = &NewClient::phone},
    {.field = PostalCode, .caption = "Código Postal", .label = 7,
     .labelTop = 4560, .labelWidth = 2055, .boxTop = 4800, .boxWidth = 615, .client = &NewClient::postalCode},
    {.field = Street, .caption = "Calle", .label = 9,
     .labelTop = 5160, .labelWidth = 2055, .boxTop = 5400, .boxWidth = 3015, .client = &NewClient::street},
    {.field = Number, .caption = "Número", .label = 15,
     .labelTop = 5760, .labelWidth = 2295, .boxTop = 6000, .boxWidth = 3015, .client = &NewClient::number},
    {.field = City, .caption = "Ciudad", .label = 10,
     .labelTop = 6360, .labelWidth = 2055, .boxTop = 6600, .boxWidth = 3015, .client = &NewClient::city},
};
const BoxRow kPropertyRows[] = {
    {.field = PropertyType, .caption = "Tipo", .label = 11,
     .labelTop = 360, .labelWidth = 3015, .boxTop = 600, .boxWidth = 3015, .property = &NewProperty::type},
    {.field = Appraisal, .caption = "Tasación", .label = 19,
     .labelTop = 960, .labelWidth = 1815, .boxTop = 1200, .boxWidth = 1095, .property = &NewProperty::appraisal},
    {.field = PropertyPhone, .caption = "Teléfono", .label = 12,
     .labelTop = 1560, .labelWidth = 3015, .boxTop = 1800, .boxWidth = 3015, .property = &NewProperty::phone},
    {.field = PropertyPostalCode, .caption = "Código Postal", .label = 13,
     .labelTop = 2160, .labelWidth = 2295, .boxTop = 2400, .boxWidth = 3015, .property = &NewProperty::postalCode},
    {.field = PropertyStreet, .caption = "Calle", .label = 14,
     .labelTop = 2760, .labelWidth = 2415, .boxTop = 3000, .boxWidth = 3015, .property = &NewProperty::street},
    {.field = PropertyNumber, .caption = "Número", .label = 16,
     .labelTop = 3360, .labelWidth = 2055, .boxTop = 3600, .boxWidth = 3015, .property = &NewProperty::number},
    {.field = PropertyCity, .caption = "Ciudad", .label = 17,
     .labelTop = 3960, .labelWidth = 2895, .boxTop = 4200, .boxWidth = 3015, .property = &NewProperty::city},
    {.field = Province, .caption = "Provincia", .label = 18,
     .labelTop = 4560, .labelWidth = 1455, .boxTop = 4800, .boxWidth = 3015, .property = &NewProperty::province},
};
// clang-format on

// The property boxes that follow the client type.
constexpr IntakeField kBuyerHidden[] = {PropertyPhone, PropertyPostalCode, PropertyStreet, PropertyNumber};
constexpr IntakeField kSellerHidden = Appraisal;

constexpr int kRowLeft = 240;
constexpr int kBoxHeight = 285;

// The import button, below the property frame and left of "&Nuevo cliente", where no designed control
// stands (twips: left, top, width, height).
constexpr int kImportButton[] = {4080, 5880, 1095, 615};

} // namespace

const std::vector<IntakeFieldInfo> &intakeFields() {
    static const std::vector<IntakeFieldInfo> fields = [] {
        std::vector<IntakeFieldInfo> all;
        for (const BoxRow &row : kClientRows)
            all.push_back({row.field, row.caption, row.client, row.property});
        for (const BoxRow &row : kPropertyRows)
            all.push_back({row.field, row.caption, row.client, row.property});
        return all;
    }();
    return fields;
}

IntakeEntry intakeEntry(const std::function<std::string(IntakeField)> &text) {
    IntakeEntry entry;
    for (const IntakeFieldInfo &field : intakeFields()) {
        if (field.client)
            entry.client.*field.client = text(field.field);
        else
            entry.property.*field.property = text(field.field);
    }
    return entry;
}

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

    // The on-screen order: client boxes, property boxes, then the buttons.
    std::vector<QWidget *> tabOrder;
    const auto makeRows = [&ui, &tabOrder](QGroupBox *frame, const auto &rows) {
        for (const BoxRow &row : rows) {
            QLabel *label = toolkit::label(frame, QString::fromUtf8(row.caption),
                                           rectTw(kRowLeft, row.labelTop, row.labelWidth, row.labelHeight));
            label->setObjectName(QStringLiteral("Label%1").arg(row.label));
            ui->labels[size_t(row.field)] = label;
            QLineEdit *box = toolkit::textBox(frame, rectTw(kRowLeft, row.boxTop, row.boxWidth, kBoxHeight));
            box->setObjectName(QStringLiteral("Text%1").arg(int(row.field) + 1));
            ui->boxes[size_t(row.field)] = box;
            toolkit::nameBy(label, box);
            tabOrder.push_back(box);
        }
    };
    makeRows(ui->clientFrame, kClientRows);
    makeRows(ui->propertyFrame, kPropertyRows);
    ui->box(Age)->setText(QStringLiteral("0"));

    const auto makeButton = [window](const char *name, const QString &caption, QRect rect) {
        QPushButton *button = toolkit::commandButton(window, caption, rect);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    ui->acceptButton = makeButton("Command2", QStringLiteral("&Aceptar"), rectTw(4560, 6720, 1335, 615));
    ui->newClientButton =
        makeButton("Command1", QStringLiteral("&Nuevo cliente"), rectTw(5280, 5880, 1215, 615));
    ui->backButton = makeButton("Command3", QStringLiteral("&Volver"), rectTw(6000, 6720, 1215, 615));

    // Not in the design: out of the designed keyboard order (Tab skips it), reached by Alt+I and Ctrl+I.
    ui->importButton =
        makeButton("cmdImportar", QStringLiteral("&Importar…"),
                   rectTw(kImportButton[0], kImportButton[1], kImportButton[2], kImportButton[3]));
    ui->importButton->setToolTip(QStringLiteral("Importar clientes con sus propiedades desde una hoja de "
                                                "cálculo (Ctrl+I)"));
    auto *importShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), window);

    ui->importButton->setFocusPolicy(Qt::ClickFocus);
    tabOrder.insert(tabOrder.end(), {ui->acceptButton, ui->newClientButton, ui->backButton});
    setTabOrder(tabOrder);

    // Connected after the design is set, so building the window raises no change event.
    on(ui->box(ClientType), &QLineEdit::textChanged, [this] { showBoxesForType(); });
    on(ui->newClientButton, &QPushButton::clicked, [this] { clearBoxes(); });
    on(ui->acceptButton, &QPushButton::clicked, [this] { storeClient(); });
    on(ui->backButton, &QPushButton::clicked, [this] { hide(); });
    on(ui->importButton, &QPushButton::clicked, [this] { emit importRequested(); });
    on(importShortcut, &QShortcut::activated, [this] { emit importRequested(); });
    return ui;
}

// Each branch sets only the boxes it names; the others keep the visibility of the previous change.
void ClientIntakeForm::showBoxesForType() {
    const ClientIntakeControls &controls = ui();
    const QString type = controls.box(ClientType)->text();
    if (type == QLatin1String("comprador")) {
        for (IntakeField field : kBuyerHidden)
            controls.box(field)->hide();
    } else if (type == QLatin1String("vendedor")) {
        controls.box(kSellerHidden)->hide();
    } else {
        for (IntakeField field : kBuyerHidden)
            controls.box(field)->show();
        controls.box(kSellerHidden)->show();
    }
}

// In the design's order, Text1 to Text19: emptying the type first shows the property boxes again.
void ClientIntakeForm::clearBoxes() {
    for (QLineEdit *box : ui().boxes)
        box->setText(QString());
}

// A failure (missing file, refused value) leaves the engine's error to the runtime's boundary, which
// shows it; nothing is stored and the window stays as it is.
void ClientIntakeForm::storeClient() {
    const IntakeEntry entry =
        intakeEntry([this](IntakeField field) { return ui().box(field)->text().toStdString(); });
    storeClientWithProperty(dbEngine_, entry.client, entry.property);
    showMessage(QStringLiteral("Cliente insertado"), toolkit::Icon::Information);
}

} // namespace intake
