/*
 * Describes each review screen as data, one ScreenDesign per entry of data::kQueues, with the
 * layout chosen by the queue's accept step. rows lays out column lists as label and field
 * rectangles, and withAddress appends the shared address columns. The contract query screen adds a
 * second column of contract rows to the client rows. queueScreen fills what every design takes
 * from its queue, barScreen adds the button bar, and screenOf finishes each case. The designs are
 * built once into a static vector, which the lookup and the factories read.
 */
#include "review/screens.h"

#include <iterator>
#include <map>

#include "data/queues.h"
#include "review/accept_actions.h"

namespace review {

namespace {

using data::AcceptStep;
using engine::RecordSource;

// One column to show: name becomes the row's label, and check, maxLength and width pass unchanged
// into the FieldRow, width being the field rectangle's width.
struct Column {
    const char *name;
    bool check = false;
    int maxLength = 0;
    int width = 0;
};

// Field rows: labels at the left of each row, field controls beside them; `oddTops` lists the few
// field controls that stand off their row.
std::vector<FieldRow> rows(const std::vector<Column> &columns, int firstIndex, int labelLeft, int fieldLeft,
                           int firstTop, int step, const std::map<int, int> &oddTops = {}) {
    // Row i gets index firstIndex + i and top firstTop + step * i. With firstTop 60 and step 320,
    // row 2 has top 700: its label is 1815 by 255 at (labelLeft, 700) and its field is width by
    // 285 at (fieldLeft, 700). An oddTops entry is keyed by that index, not by i, and moves only
    // the field's top.
    std::vector<FieldRow> result;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int index = firstIndex + static_cast<int>(i);
        const int top = firstTop + step * static_cast<int>(i);
        const auto odd = oddTops.find(index);
        const Column &c = columns[i];
        result.push_back({index, QString::fromUtf8(c.name), c.check, c.maxLength,
                          QRect(labelLeft, top, 1815, 255),
                          QRect(fieldLeft, odd == oddTops.end() ? top : odd->second, c.width, 285)});
    }
    return result;
}

// A client's and a property's rows end in the same address fields.
std::vector<Column> withAddress(std::vector<Column> columns) {
    // clang-format off
    static const Column address[] = {
        {.name = "Telefono",     .maxLength = 9,  .width = 975},
        {.name = "CodigoPostal", .maxLength = 5,  .width = 615},
        {.name = "Calle",        .maxLength = 20, .width = 3375},
        {.name = "Numero",       .maxLength = 5,  .width = 3375},
        {.name = "Localidad",    .maxLength = 20, .width = 3375},
        {.name = "Provincia",    .maxLength = 20, .width = 3375},
        {.name = "Pais",         .maxLength = 20, .width = 3375}};
    // clang-format on
    columns.insert(columns.end(), std::begin(address), std::end(address));
    // The address columns go after the caller's, so they take indices 9 to 15 in clientRows and 5
    // to 11 in propertyRows; the oddTops keys below rely on this order.
    return columns;
}

// Sixteen rows with indices 0 to 15, labels at x 120, fields at x 2040, and tops from 60 in steps
// of 320; numberColumn names the first column.
std::vector<FieldRow> clientRows(const char *numberColumn, const std::map<int, int> &oddTops = {}) {
    // clang-format off
    return rows(withAddress({{.name = numberColumn,       .width = 1935},
                             {.name = "ContratoAsociado", .width = 1935},
                             {.name = "TipoCliente",      .maxLength = 10, .width = 3375},
                             {.name = "ClienteAceptado",  .check = true,   .width = 3375},
                             {.name = "Nombre",           .maxLength = 20, .width = 3375},
                             {.name = "PrimerApellido",   .maxLength = 20, .width = 3375},
                             {.name = "SegundoApellido",  .maxLength = 20, .width = 3375},
                             {.name = "NIF",              .maxLength = 9,  .width = 975},
                             {.name = "Edad",             .width = 375}}),
                0, 120, 2040, 60, 320, oddTops);
    // clang-format on
}

std::vector<FieldRow> propertyRows(const std::map<int, int> &oddTops = {}) {
    // clang-format off
    return rows(withAddress({{.name = "NumeroCliente",   .width = 1935},
                             {.name = "NumeroPropiedad", .width = 1935},
                             {.name = "TipoPropiedad",   .maxLength = 50, .width = 3375},
                             {.name = "Tasacion",        .width = 1095},
                             {.name = "Servicio",        .maxLength = 50, .width = 3375}}),
                0, 120, 2040, 60, 320, oddTops);
    // clang-format on
}

std::vector<FieldRow> contractQueryRows() {
    // Index 1, ContratoAsociado, has its field at top 360 instead of the row's 380. The contract
    // rows form a second column with indices 17 to 23, labels at x 5880 and fields at x 7680.
    // Their tops run from 120 to 2280 in steps of 360, above the grid's top of 2760.
    std::vector<FieldRow> result = clientRows("Clientes.NumeroCliente", {{1, 360}});
    // clang-format off
    const std::vector<FieldRow> contract = rows({{.name = "NumeroContrato",     .width = 1935},
                                                 {.name = "TipoContrato",       .maxLength = 50, .width = 3375},
                                                 {.name = "ContratoActivo",     .check = true,   .width = 3375},
                                                 {.name = "ContratoCumplido",   .check = true,   .width = 3375},
                                                 {.name = "FechaAlta",          .width = 855},
                                                 {.name = "FechaCumplimiento",  .width = 855},
                                                 {.name = "ContratoModificado", .check = true,   .width = 3375}},
                                                17, 5880, 7680, 120, 360);
    // clang-format on
    result.insert(result.end(), contract.begin(), contract.end());
    return result;
}

// What a queue's accept button does.
void (*acceptAction(AcceptStep step))(ReviewScreen &) {
    // Any enum value not listed yields nullptr, so a design's accept can be null.
    switch (step) {
    case AcceptStep::AcceptClient:
        return acceptShownClient;
    case AcceptStep::ConfirmContract:
        return confirmShownContract;
    case AcceptStep::AcceptService:
        return acceptShownService;
    case AcceptStep::StoreAppraisal:
        return storeShownAppraisal;
    case AcceptStep::MarkContractReviewed:
        return markShownContractReviewed;
    }
    return nullptr;
}

// What every screen takes from its queue: window, title, record source, the design's query, accept.
ScreenDesign queueScreen(const data::Queue &queue) {
    ScreenDesign d;
    d.name = QString::fromUtf8(queue.screen);
    d.caption = QString::fromUtf8(queue.caption);
    d.recordSource = data::recordSource(queue);
    d.designSql = QString::fromUtf8(queue.designSql);
    d.accept = acceptAction(queue.accept);
    return d;
}

// The four screens with the docked button bar: accept at 240,0 and back near the bar's right end.
ScreenDesign barScreen(const data::Queue &queue, int width, int height, std::vector<FieldRow> fields,
                       QRect grid, int backLeft) {
    // Both buttons are 975 by 300 at top 0; callers differ only in the back button's left edge and
    // in window, field and grid sizes.
    ScreenDesign d = queueScreen(queue);
    d.innerWidth = width;
    d.innerHeight = height;
    d.fields = std::move(fields);
    d.grid = grid;
    d.acceptName = QStringLiteral("cmdAgregar");
    d.backName = QStringLiteral("cmdCerrar");
    d.acceptCaption = QStringLiteral("&Aceptar");
    d.backCaption = QStringLiteral("&Volver");
    d.acceptButton = QRect(240, 0, 975, 300);
    d.backButton = QRect(backLeft, 0, 975, 300);
    return d;
}

// Each queue's screen: its size, fields, grid and buttons.
ScreenDesign screenOf(const data::Queue &queue) {
    // The four bar screens return inside the switch; MarkContractReviewed, like any step not
    // listed, goes on to the query layout below.
    switch (queue.accept) {
    case AcceptStep::AcceptClient: {
        ScreenDesign clients =
            barScreen(queue, 7185, 7650, clientRows("NumeroCliente"), QRect(120, 5280, 7215, 1545), 6000);
        clients.gridLeftFromSettings = true;
        return clients;
    }
    case AcceptStep::ConfirmContract:
        // Index 8 is Edad, the last column before the address; its field sits at top 2640 instead
        // of 2620.
        return barScreen(queue, 7380, 7500, clientRows("NumeroCliente", {{8, 2640}}),
                         QRect(0, 5280, 7335, 1425), 6240);
    case AcceptStep::AcceptService: {
        // Index 5 is Telefono, the first address column; its field sits at top 1680 instead of
        // 1660.
        ScreenDesign service =
            barScreen(queue, 7260, 6720, propertyRows({{5, 1680}}), QRect(0, 4080, 7335, 1785), 6000);
        service.printCaption = QStringLiteral("Imprimir solicitud");
        service.printBox = QRect(1560, 0, 255, 255);
        service.printLabel = QRect(1920, 0, 1215, 255);
        // The print box and label at top 0 share the bar with the buttons, between accept, which
        // ends at x 1215, and back.
        service.printInButtonBar = true;
        return service;
    }
    case AcceptStep::StoreAppraisal:
        return barScreen(queue, 7425, 6750, propertyRows(), QRect(0, 4080, 7455, 1785), 6120);
    case AcceptStep::MarkContractReviewed:
        break;
    }
    // With no button bar, the buttons sit in the window at top 4320 and the print box and label at
    // top 4440, all below the grid. The data bar is under them at 4800.
    ScreenDesign query = queueScreen(queue);
    query.innerWidth = 11130;
    query.innerHeight = 5280;
    query.fields = contractQueryRows();
    query.grid = QRect(5880, 2760, 5055, 1425);
    query.gridResize = GridResize::BesideFields;
    query.buttonBar = false;
    query.acceptName = QStringLiteral("Command2");
    query.backName = QStringLiteral("Command1");
    query.acceptCaption = QStringLiteral("Aceptar");
    query.backCaption = QStringLiteral("Volver");
    query.acceptButton = QRect(6120, 4320, 975, 375);
    query.backButton = QRect(9840, 4320, 975, 375);
    query.dataBar = QRect(5880, 4800, 5220, 345);
    query.printCaption = QStringLiteral("Imprimir informe");
    query.printBox = QRect(7440, 4440, 255, 255);
    query.printLabel = QRect(7800, 4440, 1335, 255);
    return query;
}

std::vector<ScreenDesign> buildDesigns() {
    std::vector<ScreenDesign> designs;
    for (const data::Queue &queue : data::kQueues)
        designs.push_back(screenOf(queue));
    return designs;
}

} // namespace

const std::vector<ScreenDesign> &screenDesigns() {
    // Built on the first call only, and thread-safe under C++11's rules for local statics; it is
    // never changed, so references and pointers into it stay valid.
    static const std::vector<ScreenDesign> designs = buildDesigns();
    return designs;
}

const ScreenDesign *findScreenDesign(const QString &name) {
    // Returns the first design whose name matches without regard to case.
    for (const ScreenDesign &d : screenDesigns())
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

std::unique_ptr<ReviewScreen> makeReviewScreen(toolkit::Runtime &runtime, const QString &name) {
    const ScreenDesign *design = findScreenDesign(name);
    return design ? std::make_unique<ReviewScreen>(runtime, *design) : nullptr;
}

std::vector<std::unique_ptr<ReviewScreen>> makeReviewScreens(toolkit::Runtime &runtime) {
    // Each call builds a fresh screen for every design, in the order of screenDesigns.
    std::vector<std::unique_ptr<ReviewScreen>> screens;
    for (const ScreenDesign &d : screenDesigns())
        screens.push_back(std::make_unique<ReviewScreen>(runtime, d));
    return screens;
}

} // namespace review
