/*
 * Builds printable documents from the current row of a review screen's record model and prints
 * them. `serviceRequest` and `contractReport` gather titled sections of label and value pairs from
 * the screen design's field rows, and `serviceRequest` also reads the client from the database.
 * `layoutDocument` turns a document into HTML under a letterhead with an optional logo and the
 * date, and `printDocument` prints it on a printer the user chooses. `printRequested` reads the
 * screen's print box, which decides whether a step prints at all.
 */
#include "review/print_documents.h"

#include <QCheckBox>
#include <QFont>
#include <QImage>
#include <QLocale>
#include <QPrinter>
#include <QTextDocument>
#include <QUrl>
#include <map>

#include "engine/database.h"
#include "engine/statement.h"
#include "review/review_screen.h"
#include "toolkit/bound_controls.h"
#include "toolkit/embedded_picture.h"
#include "toolkit/field_text.h"
#include "toolkit/printer_choice.h"
#include "toolkit/record_model.h"

namespace review {

namespace {

// Not owned: whatever `setLetterheadLogo` passes must stay alive while documents are laid out;
// null prints no logo cell.
const toolkit::EmbeddedPicture *letterheadLogo = nullptr;

// How a column reads on paper.
QString printedLabel(const QString &column) {
    static const std::map<QString, QString> labels = {
        {QStringLiteral("NumeroCliente"), QStringLiteral("Nº de cliente")},
        {QStringLiteral("ContratoAsociado"), QStringLiteral("Contrato asociado")},
        {QStringLiteral("TipoCliente"), QStringLiteral("Tipo de cliente")},
        {QStringLiteral("ClienteAceptado"), QStringLiteral("Cliente aceptado")},
        {QStringLiteral("PrimerApellido"), QStringLiteral("Primer apellido")},
        {QStringLiteral("SegundoApellido"), QStringLiteral("Segundo apellido")},
        {QStringLiteral("Telefono"), QStringLiteral("Teléfono")},
        {QStringLiteral("CodigoPostal"), QStringLiteral("Código postal")},
        {QStringLiteral("Numero"), QStringLiteral("Número")},
        {QStringLiteral("Pais"), QStringLiteral("País")},
        {QStringLiteral("NumeroPropiedad"), QStringLiteral("Nº de propiedad")},
        {QStringLiteral("TipoPropiedad"), QStringLiteral("Tipo de propiedad")},
        {QStringLiteral("Tasacion"), QStringLiteral("Tasación")},
        {QStringLiteral("NumeroContrato"), QStringLiteral("Nº de contrato")},
        {QStringLiteral("TipoContrato"), QStringLiteral("Tipo de contrato")},
        {QStringLiteral("ContratoActivo"), QStringLiteral("Contrato activo")},
        {QStringLiteral("ContratoCumplido"), QStringLiteral("Contrato cumplido")},
        {QStringLiteral("FechaAlta"), QStringLiteral("Fecha de alta")},
        {QStringLiteral("FechaCumplimiento"), QStringLiteral("Fecha de cumplimiento")},
        {QStringLiteral("ContratoModificado"), QStringLiteral("Contrato modificado")},
    };
    // Only the part after the last dot is looked up, so a qualified column such as
    // "clientes.Telefono" prints as "Teléfono"; unknown names print as they are.
    const QString name = column.section(QLatin1Char('.'), -1);
    const auto found = labels.find(name);
    return found == labels.end() ? name : found->second;
}

// The design's field rows from `first` to `last` (its indexes), as their boxes show the current row.
std::vector<PrintedDocument::Field> shownFields(const toolkit::RecordModel &records,
                                                const ScreenDesign &design, int first, int last,
                                                const QStringList &leaveOut = {}) {
    std::vector<PrintedDocument::Field> fields;
    for (const FieldRow &row : design.fields) {
        // The range is inclusive at both ends, and the columns in `leaveOut` are dropped.
        if (row.index < first || row.index > last || leaveOut.contains(row.column))
            continue;
        // Check boxes print as "Sí" or "No" rather than as their stored value.
        const QString value = !row.check ? records.currentText(row.column)
                              : toolkit::isYes(records.currentValue(row.column)) ? QStringLiteral("Sí")
                                                                                 : QStringLiteral("No");
        fields.push_back({printedLabel(row.column), value});
    }
    return fields;
}

QString valueText(const engine::Value &value) {
    // Text prints as stored, and any other value is formatted as a number.
    if (const auto *text = std::get_if<std::string>(&value))
        return QString::fromStdString(*text);
    return toolkit::fieldText(value, engine::ColumnKind::Number);
}

// The client of a property as stored (the service screen lists the property only).
std::vector<PrintedDocument::Field> storedClient(engine::Database &db, const engine::Value &client) {
    static const char *const columns[] = {"NumeroCliente", "Nombre",    "PrimerApellido", "SegundoApellido",
                                          "NIF",           "Telefono",  "Calle",          "Numero",
                                          "CodigoPostal",  "Localidad", "Provincia",      "Pais"};
    std::string select;
    for (const char *column : columns)
        select += (select.empty() ? "SELECT \"" : ", \"") + std::string(column) + "\"";
    engine::Statement statement(db, select + " FROM \"clientes\" WHERE \"NumeroCliente\" = ?1");
    statement.bind(1, client);
    std::vector<PrintedDocument::Field> fields;
    // With no such client the section is still added, but empty.
    if (!statement.step())
        return fields;
    for (int i = 0; i < statement.columnCount(); ++i)
        fields.push_back({printedLabel(QString::fromUtf8(columns[i])), valueText(statement.column(i))});
    return fields;
}

} // namespace

void setLetterheadLogo(const toolkit::EmbeddedPicture *logo) {
    letterheadLogo = logo;
}

std::unique_ptr<QTextDocument> layoutDocument(const PrintedDocument &document) {
    auto page = std::make_unique<QTextDocument>();
    QFont font = page->defaultFont();
    font.setPointSize(11); // a letter's size on paper, whatever the screen's font
    page->setDefaultFont(font);
    QString html = QStringLiteral("<table width=\"100%\" cellpadding=\"4\"><tr>");
    if (letterheadLogo) {
        // The image is registered under the same name the img tag below refers to, so the logo is
        // drawn from memory.
        page->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("brezo:logo")),
                          toolkit::pixmapOf(*letterheadLogo).toImage());
        html += QStringLiteral("<td width=\"80\"><img src=\"brezo:logo\" width=\"72\"></td>");
    }
    // A Spanish long date: the day, "de", the month's name, "de", the year.
    const QString date = QLocale(QLocale::Spanish, QLocale::Spain)
                             .toString(document.date, QStringLiteral("d 'de' MMMM 'de' yyyy"));
    html += QStringLiteral("<td><p style=\"font-size:18pt; font-weight:bold\">Inmobiliaria BREZO S.L.</p>"
                           "<p>Fecha: %1</p></td></tr></table>")
                .arg(date.toHtmlEscaped());
    html += QStringLiteral("<h1>%1</h1>").arg(document.title.toHtmlEscaped());
    for (const PrintedDocument::Section &section : document.sections) {
        html += QStringLiteral("<h3>%1</h3><table cellpadding=\"3\">").arg(section.title.toHtmlEscaped());
        for (const PrintedDocument::Field &field : section.fields)
            html += QStringLiteral("<tr><td width=\"180\"><b>%1:</b></td><td>%2</td></tr>")
                        .arg(field.label.toHtmlEscaped(), field.value.toHtmlEscaped());
        html += QStringLiteral("</table>");
    }
    page->setHtml(html);
    return page;
}

bool printDocument(QWidget *parent, const PrintedDocument &document) {
    const std::unique_ptr<QPrinter> printer = toolkit::choosePrinter(parent, document.title);
    // When the user chooses no printer, nothing is laid out and false is returned.
    if (!printer)
        return false;
    printer->setDocName(document.title);
    layoutDocument(document)->print(printer.get());
    return true;
}

bool printRequested(ReviewScreen &screen) {
    // A screen without a print box never prints.
    return screen.ui().printBox && screen.ui().printBox->isChecked();
}

PrintedDocument serviceRequest(const toolkit::RecordModel &records, const ScreenDesign &design) {
    PrintedDocument document;
    document.title = QStringLiteral("Solicitud de servicio");
    document.date = QDate::currentDate();
    const QString service = records.currentText(QStringLiteral("Servicio"));
    // The service is left out of the property section and given its own section at the end.
    document.sections.push_back(
        {QStringLiteral("Propiedad"), shownFields(records, design, 0, 99, {QStringLiteral("Servicio")})});
    const std::int64_t position = records.absolutePosition();
    // The client is looked up only when there is a current row, by that row's stored client
    // number.
    if (records.isOpen() && position >= 0)
        document.sections.push_back(
            {QStringLiteral("Cliente"),
             storedClient(*records.database(),
                          records.value(position, records.columnIndex(QStringLiteral("NumeroCliente"))))});
    document.sections.push_back(
        {QStringLiteral("Servicio solicitado"), {{QStringLiteral("Servicio"), service}}});
    return document;
}

PrintedDocument contractReport(const toolkit::RecordModel &records, const ScreenDesign &design) {
    PrintedDocument document;
    document.title = QStringLiteral("Informe de contrato modificado");
    document.date = QDate::currentDate();
    // Contract rows 17 to 23 come first, then client rows 0 to 15; a row indexed 16 is in neither
    // section.
    document.sections.push_back({QStringLiteral("Contrato"), shownFields(records, design, 17, 23)});
    document.sections.push_back({QStringLiteral("Cliente"), shownFields(records, design, 0, 15)});
    return document;
}

} // namespace review
