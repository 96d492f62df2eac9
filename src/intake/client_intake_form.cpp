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

// Which client type hides a property box (the others show it).
enum class HiddenFor { None, Buyer, Seller };

// One row of a frame: a label directly above the box it names. Positions are twips inside the frame and
// follow from the row's place: every label and box stands at left 240, a row every 600 from the top
// (label at 360, box 240 below it), labels 255 high unless given, boxes 285 high. The box and its label
// keep the design's own numbers.
struct BoxRow {
    IntakeField field;
    const char *caption;
    int box;   // objectName "Text<box>"
    int label; // objectName "Label<label>"
    int labelWidth, boxWidth;
    int labelHeight = 255;
    std::string NewClient::*client = nullptr; // what the box's text fills: the client's or the property's
    std::string NewProperty::*property = nullptr;
    HiddenFor hiddenFor = HiddenFor::None;
};

// Rows in keyboard order (the on-screen order, top to bottom).
// clang-format off
const BoxRow kClientRows[] = {
    {.field = ClientType, .caption = "Tipo", .box = 1, .label = 1,
     .labelWidth = 2055, .boxWidth = 3015, .client = &NewClient::type},
    {.field = Name, .caption = "Nombre", .box = 2, .label = 2,
     .labelWidth = 2055, .boxWidth = 3015, .client = &NewClient::name},
    {.field = FirstSurname, .caption = "Primer Apellido", .box = 3, .label = 3,
     .labelWidth = 2055, .boxWidth = 3015, .client = &NewClient::firstSurname},
    {.field = SecondSurname, .caption = "Segundo Apellido", .box = 4, .label = 4,
     .labelWidth = 2055, .boxWidth = 3015, .client = &NewClient::secondSurname},
    {.field = Nif, .caption = "N.I.F.", .box = 5, .label = 5,
     .labelWidth = 2055, .boxWidth = 975, .labelHeight = 375, .client = &NewClient::nif},
    {.field = Age, .caption = "Edad", .box = 6, .label = 6,
     .labelWidth = 1215, .boxWidth = 375, .client = &NewClient::age},
    {.field = Phone, .caption = "Teléfono", .box = 7, .label = 8,
     .labelWidth = 1935, .boxWidth = 975, .client = &NewClient::phone},
    {.field = PostalCode, .caption = "Código Postal", .box = 8, .label = 7,
     .labelWidth = 2055, .boxWidth = 615, .client = &NewClient::postalCode},
    {.field = Street, .caption = "Calle", .box = 9, .label = 9,
     .labelWidth = 2055, .boxWidth = 3015, .client = &NewClient::street},
    {.field = Number, .caption = "Número", .box = 15, .label = 15,
     .labelWidth = 2295, .boxWidth = 3015, .client = &NewClient::number},
    {.field = City, .caption = "Ciudad", .box = 10, .label = 10,
     .labelWidth = 2055, .boxWidth = 3015, .client = &NewClient::city},
};
const BoxRow kPropertyRows[] = {
    {.field = PropertyType, .caption = "Tipo", .box = 11, .label = 11,
     .labelWidth = 3015, .boxWidth = 3015, .property = &NewProperty::type},
    {.field = Appraisal, .caption = "Tasación", .box = 19, .label = 19,
     .labelWidth = 1815, .boxWidth = 1095, .property = &NewProperty::appraisal, .hiddenFor = HiddenFor::Seller},
    {.field = PropertyPhone, .caption = "Teléfono", .box = 12, .label = 12,
     .labelWidth = 3015, .boxWidth = 3015, .property = &NewProperty::phone, .hiddenFor = HiddenFor::Buyer},
    {.field = PropertyPostalCode, .caption = "Código Postal", .box = 13, .label = 13,
     .labelWidth = 2295, .boxWidth = 3015, .property = &NewProperty::postalCode, .hiddenFor = HiddenFor::Buyer},
    {.field = PropertyStreet, .caption = "Calle", .box = 14, .label = 14,
     .labelWidth = 2415, .boxWidth = 3015, .property = &NewProperty::street, .hiddenFor = HiddenFor::Buyer},
    {.field = PropertyNumber, .caption = "Número", .box = 16, .label = 16,
     .labelWidth = 2055, .boxWidth = 3015, .property = &NewProperty::number, .hiddenFor = HiddenFor::Buyer},
    {.field = PropertyCity, .caption = "Ciudad", .box = 17, .label = 17,
     .labelWidth = 2895, .boxWidth = 3015, .property = &NewProperty::city},
    {.field = Province, .caption = "Provincia", .box = 18, .label = 18,
     .labelWidth = 1455, .boxWidth = 3015, .property = &NewProperty::province},
};
// clang-format on

constexpr int kRowLeft = 240;
constexpr int kFirstLabelTop = 360;
constexpr int kRowStep = 600;
constexpr int kBoxBelowLabel = 240;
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
        int labelTop = kFirstLabelTop;
        for (const BoxRow &row : rows) {
            const int boxTop = labelTop + kBoxBelowLabel;
            QLabel *label = toolkit::label(frame, QString::fromUtf8(row.caption),
                                           rectTw(kRowLeft, labelTop, row.labelWidth, row.labelHeight));
            labelTop += kRowStep;
            label->setObjectName(QStringLiteral("Label%1").arg(row.label));
            ui->labels[size_t(row.field)] = label;
            QLineEdit *box = toolkit::textBox(frame, rectTw(kRowLeft, boxTop, row.boxWidth, kBoxHeight));
            box->setObjectName(QStringLiteral("Text%1").arg(row.box));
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

// Each type sets only the boxes its rule names; the others keep the visibility of the previous change.
void ClientIntakeForm::showBoxesForType() {
    const ClientIntakeControls &controls = ui();
    const QString type = controls.box(ClientType)->text();
    const bool buyer = type == QLatin1String("comprador"), seller = type == QLatin1String("vendedor");
    for (const BoxRow &row : kPropertyRows) {
        if (row.hiddenFor == HiddenFor::None)
            continue;
        if (!buyer && !seller)
            controls.box(row.field)->show();
        else if ((buyer && row.hiddenFor == HiddenFor::Buyer) ||
                 (seller && row.hiddenFor == HiddenFor::Seller))
            controls.box(row.field)->hide();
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
