#include "review/screens.h"

#include <map>

#include "review/accept_actions.h"

namespace review {

namespace {

using engine::RecordSource;

struct Column {
    const char *name;
    bool check;
    int maxLength;
    int width;
};

// Field rows: labels at the left of each row, field controls beside them; `oddTops` lists the few
// field controls that stand off their row.
std::vector<FieldRow> rows(const std::vector<Column> &columns, int firstIndex, int labelLeft, int fieldLeft,
                           int firstTop, int step, const std::map<int, int> &oddTops = {}) {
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

std::vector<FieldRow> clientRows(const char *numberColumn, const std::map<int, int> &oddTops = {}) {
    return rows({{numberColumn, false, 0, 1935},
                 {"ContratoAsociado", false, 0, 1935},
                 {"TipoCliente", false, 10, 3375},
                 {"ClienteAceptado", true, 0, 3375},
                 {"Nombre", false, 20, 3375},
                 {"PrimerApellido", false, 20, 3375},
                 {"SegundoApellido", false, 20, 3375},
                 {"NIF", false, 9, 975},
                 {"Edad", false, 0, 375},
                 {"Telefono", false, 9, 975},
                 {"CodigoPostal", false, 5, 615},
                 {"Calle", false, 20, 3375},
                 {"Numero", false, 5, 3375},
                 {"Localidad", false, 20, 3375},
                 {"Provincia", false, 20, 3375},
                 {"Pais", false, 20, 3375}},
                0, 120, 2040, 60, 320, oddTops);
}

std::vector<FieldRow> propertyRows(const std::map<int, int> &oddTops = {}) {
    return rows({{"NumeroCliente", false, 0, 1935},
                 {"NumeroPropiedad", false, 0, 1935},
                 {"TipoPropiedad", false, 50, 3375},
                 {"Tasacion", false, 0, 1095},
                 {"Servicio", false, 50, 3375},
                 {"Telefono", false, 9, 975},
                 {"CodigoPostal", false, 5, 615},
                 {"Calle", false, 20, 3375},
                 {"Numero", false, 5, 3375},
                 {"Localidad", false, 20, 3375},
                 {"Provincia", false, 20, 3375},
                 {"Pais", false, 20, 3375}},
                0, 120, 2040, 60, 320, oddTops);
}

std::vector<FieldRow> contractQueryRows() {
    std::vector<FieldRow> result = clientRows("Clientes.NumeroCliente", {{1, 360}});
    const std::vector<FieldRow> contract = rows({{"NumeroContrato", false, 0, 1935},
                                                 {"TipoContrato", false, 50, 3375},
                                                 {"ContratoActivo", true, 0, 3375},
                                                 {"ContratoCumplido", true, 0, 3375},
                                                 {"FechaAlta", false, 0, 855},
                                                 {"FechaCumplimiento", false, 0, 855},
                                                 {"ContratoModificado", true, 0, 3375}},
                                                17, 5880, 7680, 120, 360);
    result.insert(result.end(), contract.begin(), contract.end());
    return result;
}

// The four screens with the docked button bar: accept at 240,0 and back near the bar's right end.
ScreenDesign barScreen(const char *name, const char *caption, int width, int height, RecordSource source,
                       const char *designSql, std::vector<FieldRow> fields, QRect grid, int backLeft,
                       void (*accept)(ReviewScreen &)) {
    ScreenDesign d;
    d.name = QString::fromUtf8(name);
    d.caption = QString::fromUtf8(caption);
    d.innerWidth = width;
    d.innerHeight = height;
    d.recordSource = std::move(source);
    d.designSql = QString::fromUtf8(designSql);
    d.fields = std::move(fields);
    d.grid = grid;
    d.acceptName = QStringLiteral("cmdAgregar");
    d.backName = QStringLiteral("cmdCerrar");
    d.acceptCaption = QStringLiteral("&Aceptar");
    d.backCaption = QStringLiteral("&Volver");
    d.acceptButton = QRect(240, 0, 975, 300);
    d.backButton = QRect(backLeft, 0, 975, 300);
    d.accept = accept;
    return d;
}

std::vector<ScreenDesign> buildDesigns() {
    std::vector<ScreenDesign> designs;

    ScreenDesign clients =
        barScreen("frmClientesPendientes", "Clientes pendientes de aceptación", 7185, 7650,
                  RecordSource::queue("ClientesPendientes", {"NumeroCliente"}),
                  "select * from [ClientesPendientes] Order by [NumeroCliente]", clientRows("NumeroCliente"),
                  QRect(120, 5280, 7215, 1545), 6000, acceptClient);
    clients.gridLeftFromSettings = true;
    designs.push_back(std::move(clients));

    designs.push_back(barScreen("frmContratosPendientes", "Contratos pendientes de confirmación", 7380, 7500,
                                RecordSource::queue("ContratosPendientes", {"NumeroCliente"}),
                                "select * from [ContratosPendientes] Order by [NumeroCliente]",
                                clientRows("NumeroCliente", {{8, 2640}}), QRect(0, 5280, 7335, 1425), 6240,
                                confirmContract));

    ScreenDesign service =
        barScreen("frmPropiedadesPendientesServicio", "Propiedades pendientes de servicio", 7260, 6720,
                  RecordSource::queue("PropiedadesPendientesServicio", {"NumeroPropiedad"}),
                  "select * from [PropiedadesPendientesServicio] Order by [NumeroPropiedad]",
                  propertyRows({{5, 1680}}), QRect(0, 4080, 7335, 1785), 6000, acceptService);
    service.printCaption = QStringLiteral("Imprimir solicitud");
    service.printBox = QRect(1560, 0, 255, 255);
    service.printLabel = QRect(1920, 0, 1215, 255);
    service.printInButtonBar = true;
    designs.push_back(std::move(service));

    designs.push_back(barScreen("frmPropiedadesPendientesTasacion", "Propiedades pendientes de tasacion",
                                7425, 6750,
                                RecordSource::queue("PropiedadesPendientesTasacion", {"NumeroPropiedad"}),
                                "select * from [PropiedadesPendientesTasacion] Order by [NumeroPropiedad]",
                                propertyRows(), QRect(0, 4080, 7455, 1785), 6120, storeAppraisal));

    ScreenDesign query;
    query.name = QStringLiteral("frmConsultaContratosModificados");
    query.caption = QStringLiteral("Contratos modificados");
    query.innerWidth = 11130;
    query.innerHeight = 5280;
    // A client's contracts follow one another in the order they were made.
    query.recordSource =
        RecordSource::queue("ConsultaContratosModificados", {"Clientes.NumeroCliente", "NumeroContrato"});
    query.designSql =
        QStringLiteral("select * from ConsultaContratosModificados Order by Clientes.NumeroCliente");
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
    query.accept = markContractReviewed;
    designs.push_back(std::move(query));
    return designs;
}

} // namespace

const std::vector<ScreenDesign> &screenDesigns() {
    static const std::vector<ScreenDesign> designs = buildDesigns();
    return designs;
}

const ScreenDesign *findScreenDesign(const QString &name) {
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
    std::vector<std::unique_ptr<ReviewScreen>> screens;
    for (const ScreenDesign &d : screenDesigns())
        screens.push_back(std::make_unique<ReviewScreen>(runtime, d));
    return screens;
}

} // namespace review
