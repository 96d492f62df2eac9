// The client intake window: design, the client type's visibility rule, emptying, storing a client with
// its property (both or neither), refused values, hiding and the close box; and several writers at once.
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/access_codes.h"
#include "app/app_forms.h"
#include "engine/database.h"
#include "engine/records/dynaset.h"
#include "engine/records/recordset.h"
#include "intake/client_intake_form.h"
#include "intake/client_intake_store.h"
#include "support/app_fixture.h"
#include "support/forms_fixture.h"
#include "support/temp_database.h"
#include "toolkit/option_button.h"
#include "toolkit/runtime.h"
#include "toolkit/twips.h"

using intake::ClientIntakeForm;

namespace {

// The five property boxes that follow the client type, in the order the visibility strings use.
constexpr int kFollowingBoxes[] = {12, 13, 14, 16, 19};

// A row read back through the engine: column name -> value as text ("<null>" for no value).
using Row = QMap<QString, QString>;

QString render(const engine::Value &value) {
    if (engine::isNull(value))
        return QStringLiteral("<null>");
    if (const auto *n = std::get_if<std::int64_t>(&value))
        return QString::number(*n);
    if (const auto *d = std::get_if<double>(&value))
        return QString::number(*d, 'g', 15);
    return QString::fromStdString(std::get<std::string>(value));
}

QList<Row> readRows(const std::string &path, const engine::RecordSource &source) {
    engine::Dynaset rows(engine::Database::open(path), source);
    QList<Row> result;
    for (std::int64_t r = 0; r < rows.recordCount(); ++r) {
        Row row;
        for (int c = 0; c < rows.columnCount(); ++c)
            row.insert(QString::fromStdString(rows.column(c).name), render(rows.value(r, c)));
        result.append(row);
    }
    return result;
}

// The error the engine gives when `text` is assigned to `column` of a new row of `table`.
engine::EngineError refusal(const std::string &path, const std::string &table, const std::string &column,
                            const std::string &text) {
    auto db = engine::Database::open(path);
    auto rs = db->openRecordset(table);
    rs->addNew();
    try {
        rs->setField(column, text);
    } catch (const engine::EngineError &e) {
        return e;
    }
    return engine::EngineError(0, "accepted");
}

} // namespace

class TestIntake : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempDatabase> db_;
    std::unique_ptr<toolkit::Runtime> runtime_;
    std::unique_ptr<ClientIntakeForm> form_;
    // The menu that opens the window for section code 7, with the login it belongs to.
    std::unique_ptr<testsupport::TempSettings> settings_;
    std::unique_ptr<app::AccessCodes> codes_;
    std::unique_ptr<app::AppForms> app_;

    std::string dbPath() const { return db_->path().toStdString(); }
    QLineEdit *box(int n) { return form_->ui().boxes[size_t(n - 1)]; } // Text<n>

    // "1" for a shown box, "0" for a hidden one: Text12, Text13, Text14, Text16, Text19.
    QString visibility() {
        QString s;
        for (int n : kFollowingBoxes)
            s += box(n)->isHidden() ? QLatin1Char('0') : QLatin1Char('1');
        return s;
    }
    QStringList texts() {
        QStringList list;
        for (int n = 1; n <= 19; ++n)
            list << box(n)->text();
        return list;
    }
    // Fills Text2..Text19 and then the type, so the type's rule has the last word on visibility.
    void fill(const QStringList &values) {
        for (int n = 19; n >= 1; --n)
            box(n)->setText(values.at(n - 1));
    }
    QList<Row> clients() { return readRows(dbPath(), {"clientes", {"NumeroCliente"}, {"NumeroCliente"}}); }
    QList<Row> properties() {
        return readRows(dbPath(), {"propiedades", {"NumeroPropiedad"}, {"NumeroPropiedad"}});
    }
    void pressAceptar() { QTest::mouseClick(form_->ui().acceptButton, Qt::LeftButton); }
    // The user's way in: "Compra, venta y alquiler", "Gestión clientes", "Atención a clientes", "&Aceptar".
    void openThroughMenu() {
        app::MainMenuForm &menu = app_->principal;
        menu.show();
        for (int option : {3, 11, 12})
            testsupport::userClick(menu.ui().option[option]);
        QCOMPARE(int(menu.sectionCode), 7);
        testsupport::userClick(menu.ui().acceptButton);
    }

private slots:
    void init();
    void cleanup();

    void design_data();
    void design();
    void everyRowFitsItsFrame();
    void firstOpening();
    void tabOrder_data();
    void tabOrder();
    void visibilityRule_data();
    void visibilityRule();
    void nuevoCliente();
    void store_data();
    void store();
    void twoPressesTwoLinkedPairs();
    void propertyTakesItsOwnClient();
    void refusedValue_data();
    void refusedValue();
    void missingFile_data();
    void missingFile();
    void volverKeepsState();
    void closeBoxGivesDesign();
    void twoProcessesAtOnce();
};

void TestIntake::init() {
    db_ = std::make_unique<TempDatabase>();
    engine::DBEngine::instance().setLocation(dbPath());
    runtime_ = testsupport::headlessRuntime();
    form_ = std::make_unique<ClientIntakeForm>(*runtime_, engine::DBEngine::instance());
    settings_ = std::make_unique<testsupport::TempSettings>();
    codes_ = std::make_unique<app::AccessCodes>();
    app_ = std::make_unique<app::AppForms>(*runtime_, *codes_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_->window()));
}

void TestIntake::cleanup() {
    app_.reset();
    codes_.reset();
    settings_.reset();
    form_.reset();
    runtime_.reset();
    db_.reset();
    testsupport::flushDeletes();
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName() + " left open"));
}

// Every control: its parent, caption and rectangle in twips (left, top, width, height).
// The rows' places follow from their order: each box lies inside its frame, under its own label, and
// its design name is its own.
void TestIntake::everyRowFitsItsFrame() {
    const intake::ClientIntakeControls &ui = form_->ui();
    QSet<QString> names;
    for (size_t i = 0; i < intake::kIntakeFieldCount; ++i) {
        const QLineEdit *box = ui.boxes[i];
        const QLabel *label = ui.labels[i];
        QVERIFY(box && label);
        QVERIFY2(box->objectName().startsWith(QLatin1String("Text")), qPrintable(box->objectName()));
        QVERIFY(!names.contains(box->objectName()));
        QVERIFY(!names.contains(label->objectName()));
        names << box->objectName() << label->objectName();
        QCOMPARE(box->parentWidget(), label->parentWidget());
        QVERIFY2(box->parentWidget()->rect().contains(box->geometry()), qPrintable(box->objectName()));
        QVERIFY(label->geometry().top() <
                box->geometry().top()); // the N.I.F. label, two lines, reaches into its box
        QCOMPARE(label->x(), box->x());
    }
}

void TestIntake::design_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");
    const auto row = [](const char *name, const char *parent, const char *caption, int l, int t, int w,
                        int h) {
        QTest::newRow(name) << parent << QString::fromUtf8(caption) << QRect(l, t, w, h);
    };
    row("Frame1", "FormAtencion_clientes", "Datos de Cliente", 240, 120, 3495, 7215);
    row("Frame2", "FormAtencion_clientes", "Datos de la Propiedad", 4080, 120, 3495, 5415);
    row("Command2", "FormAtencion_clientes", "&Aceptar", 4560, 6720, 1335, 615);
    row("Command1", "FormAtencion_clientes", "&Nuevo cliente", 5280, 5880, 1215, 615);
    row("Command3", "FormAtencion_clientes", "&Volver", 6000, 6720, 1215, 615);
    row("Label1", "Frame1", "Tipo", 240, 360, 2055, 255);
    row("Text1", "Frame1", "", 240, 600, 3015, 285);
    row("Label2", "Frame1", "Nombre", 240, 960, 2055, 255);
    row("Text2", "Frame1", "", 240, 1200, 3015, 285);
    row("Label3", "Frame1", "Primer Apellido", 240, 1560, 2055, 255);
    row("Text3", "Frame1", "", 240, 1800, 3015, 285);
    row("Label4", "Frame1", "Segundo Apellido", 240, 2160, 2055, 255);
    row("Text4", "Frame1", "", 240, 2400, 3015, 285);
    row("Label5", "Frame1", "N.I.F.", 240, 2760, 2055, 375);
    row("Text5", "Frame1", "", 240, 3000, 975, 285);
    row("Label6", "Frame1", "Edad", 240, 3360, 1215, 255);
    row("Text6", "Frame1", "0", 240, 3600, 375, 285);
    row("Label8", "Frame1", "Teléfono", 240, 3960, 1935, 255);
    row("Text7", "Frame1", "", 240, 4200, 975, 285);
    row("Label7", "Frame1", "Código Postal", 240, 4560, 2055, 255);
    row("Text8", "Frame1", "", 240, 4800, 615, 285);
    row("Label9", "Frame1", "Calle", 240, 5160, 2055, 255);
    row("Text9", "Frame1", "", 240, 5400, 3015, 285);
    row("Label15", "Frame1", "Número", 240, 5760, 2295, 255);
    row("Text15", "Frame1", "", 240, 6000, 3015, 285);
    row("Label10", "Frame1", "Ciudad", 240, 6360, 2055, 255);
    row("Text10", "Frame1", "", 240, 6600, 3015, 285);
    row("Label11", "Frame2", "Tipo", 240, 360, 3015, 255);
    row("Text11", "Frame2", "", 240, 600, 3015, 285);
    row("Label19", "Frame2", "Tasación", 240, 960, 1815, 255);
    row("Text19", "Frame2", "", 240, 1200, 1095, 285);
    row("Label12", "Frame2", "Teléfono", 240, 1560, 3015, 255);
    row("Text12", "Frame2", "", 240, 1800, 3015, 285);
    row("Label13", "Frame2", "Código Postal", 240, 2160, 2295, 255);
    row("Text13", "Frame2", "", 240, 2400, 3015, 285);
    row("Label14", "Frame2", "Calle", 240, 2760, 2415, 255);
    row("Text14", "Frame2", "", 240, 3000, 3015, 285);
    row("Label16", "Frame2", "Número", 240, 3360, 2055, 255);
    row("Text16", "Frame2", "", 240, 3600, 3015, 285);
    row("Label17", "Frame2", "Ciudad", 240, 3960, 2895, 255);
    row("Text17", "Frame2", "", 240, 4200, 3015, 285);
    row("Label18", "Frame2", "Provincia", 240, 4560, 1455, 255);
    row("Text18", "Frame2", "", 240, 4800, 3015, 285);
}

void TestIntake::design() {
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    QWidget *window = form_->window();
    QCOMPARE(window->windowTitle(), QStringLiteral("Atención a Clientes"));
    QCOMPARE(window->geometry(), toolkit::rectTw(2325, 570, 7845, 7560));

    auto *control = window->findChild<QWidget *>(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), toolkit::rectTw(twips.x(), twips.y(), twips.width(), twips.height()));
    QVERIFY(control->isVisible());
    if (auto *label = qobject_cast<QLabel *>(control)) {
        QCOMPARE(label->text(), caption);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        QCOMPARE(edit->text(), caption);
        QVERIFY(edit->isEnabled() && !edit->isReadOnly() && edit->echoMode() == QLineEdit::Normal);
        QCOMPARE(edit->maxLength(), 32767); // Qt's own limit: no limit of ours
    } else if (auto *button = qobject_cast<QPushButton *>(control)) {
        QCOMPARE(button->text(), caption);
        QVERIFY(!button->isDefault() && !button->autoDefault());
    } else if (auto *frame = qobject_cast<QGroupBox *>(control)) {
        QCOMPARE(frame->title(), caption);
        QCOMPARE(frame->focusPolicy(), Qt::NoFocus);
    } else {
        QFAIL("unexpected kind of control");
    }
}

void TestIntake::firstOpening() {
    QCOMPARE(QApplication::focusWidget(), box(1));
    QCOMPARE(texts(),
             QStringList({"", "", "", "", "", "0", "", "", "", "", "", "", "", "", "", "", "", "", ""}));
    QCOMPARE(visibility(), QStringLiteral("11111"));
}

// Tab from the type box round the whole window: hidden boxes are skipped.
void TestIntake::tabOrder_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("order");
    const QStringList client = {"Text1", "Text2", "Text3", "Text4",  "Text5",  "Text6",
                                "Text7", "Text8", "Text9", "Text15", "Text10", "Text11"};
    const QStringList buttons = {"Command2", "Command1", "Command3", "Text1"};
    QTest::newRow("design") << ""
                            << client + QStringList{"Text19", "Text12", "Text13", "Text14",
                                                    "Text16", "Text17", "Text18"} +
                                   buttons;
    QTest::newRow("comprador") << "comprador" << client + QStringList{"Text19", "Text17", "Text18"} + buttons;
    QTest::newRow("vendedor") << "vendedor"
                              << client +
                                     QStringList{"Text12", "Text13", "Text14", "Text16", "Text17", "Text18"} +
                                     buttons;
}

void TestIntake::tabOrder() {
    QFETCH(QString, type);
    QFETCH(QStringList, order);
    box(1)->setText(type);
    box(1)->setFocus();
    QStringList seen{QApplication::focusWidget()->objectName()};
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(seen, order);
}

// Each script is a list of edits of the type box; after every change event (every letter when typed)
// the visibility of Text12, Text13, Text14, Text16, Text19 is recorded ("1" shown).
//   type:TEXT   typed letter by letter at the end     paste:TEXT  pasted over the whole text
//   set:TEXT    written by code in one change          back        one letter deleted at the end
void TestIntake::visibilityRule_data() {
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("expected");
    const auto repeat = [](const char *state, int times) {
        return QStringList(times, QString::fromLatin1(state));
    };
    QTest::newRow("comprador typed") << QStringList{"type:comprador"}
                                     << repeat("11111", 8) + QStringList{"00001"};
    QTest::newRow("vendedor typed") << QStringList{"type:vendedor"}
                                    << repeat("11111", 7) + QStringList{"11110"};
    QTest::newRow("Comprador capital") << QStringList{"type:Comprador"} << repeat("11111", 9);
    QTest::newRow("VENDEDOR") << QStringList{"set:VENDEDOR"} << repeat("11111", 1);
    QTest::newRow("blank before") << QStringList{"set: comprador"} << repeat("11111", 1);
    QTest::newRow("blank after") << QStringList{"set:vendedor "} << repeat("11111", 1);
    QTest::newRow("other type") << QStringList{"set:alquiler"} << repeat("11111", 1);
    QTest::newRow("comprador pasted over vendedor")
        << QStringList{"set:vendedor", "paste:comprador"} << QStringList{"11110", "00000"};
    QTest::newRow("vendedor pasted over comprador")
        << QStringList{"set:comprador", "paste:vendedor"} << QStringList{"00001", "00000"};
    QTest::newRow("then one letter deleted")
        << QStringList{"set:comprador", "paste:vendedor", "back"} << QStringList{"00001", "00000", "11111"};
    QTest::newRow("comprador then set vendedor") << QStringList{"type:comprador", "set:vendedor"}
                                                 << repeat("11111", 8) + QStringList{"00001", "00000"};
    QTest::newRow("letter added after comprador")
        << QStringList{"set:comprador", "type:s"} << QStringList{"00001", "11111"};
}

void TestIntake::visibilityRule() {
    QFETCH(QStringList, script);
    QFETCH(QStringList, expected);
    QLineEdit *type = box(1);
    QStringList seen;
    // One entry per change event, taken as the event is raised (after the window's own handler).
    QObject listener;
    connect(type, &QLineEdit::textChanged, &listener, [&] { seen << visibility(); });
    for (const QString &step : script) {
        const QString arg = step.section(QLatin1Char(':'), 1);
        if (step.startsWith(QLatin1String("type:"))) {
            type->end(false);
            for (QChar letter : arg)
                QTest::keyClicks(type, QString(letter));
        } else if (step.startsWith(QLatin1String("paste:"))) {
            QGuiApplication::clipboard()->setText(arg);
            type->selectAll();
            QTest::keySequence(type, QKeySequence::Paste);
        } else if (step.startsWith(QLatin1String("set:"))) {
            type->setText(arg);
        } else if (step == QLatin1String("back")) {
            type->end(false);
            QTest::keyClick(type, Qt::Key_Backspace);
        }
    }
    QCOMPARE(seen, expected);
    for (const QLabel *label : form_->ui().labels) // labels stay visible throughout
        QVERIFY(!label->isHidden());
}

// "&Nuevo cliente" (through its access key) empties every box, the age too, and shows the property boxes.
void TestIntake::nuevoCliente() {
    QStringList full;
    for (int n = 1; n <= 19; ++n)
        full << QStringLiteral("x%1").arg(n);
    full[0] = QStringLiteral("comprador");
    fill(full);
    QCOMPARE(visibility(), QStringLiteral("00001"));
    box(5)->setFocus();

    QStringList emptiedOrder;
    QObject listener;
    for (int n = 1; n <= 19; ++n)
        connect(box(n), &QLineEdit::textChanged, &listener, [&, n](const QString &t) {
            if (t.isEmpty())
                emptiedOrder << QString::number(n) + (n == 1 ? QLatin1Char(':') + visibility() : QString());
        });
    QTest::keyClick(form_->window(), Qt::Key_N, Qt::AltModifier);

    // An access key presses its button after a short visible animation.
    QTRY_COMPARE(texts(), QStringList(19, QString()));
    QCOMPARE(visibility(), QStringLiteral("11111"));
    // The type's rule runs as soon as Text1 is emptied, before the other boxes are.
    QStringList numeric{QStringLiteral("1:11111")};
    for (int n = 2; n <= 19; ++n)
        numeric << QString::number(n);
    QCOMPARE(emptiedOrder, numeric);
    QCOMPARE(QApplication::focusWidget(), box(5)); // no change of focus
    QVERIFY(runtime_->shownMessages().empty());
    QVERIFY(clients().isEmpty());
}

// One press of "&Aceptar" stores one client and its property with the boxes' texts, converted by the
// engine; the window stays as it was. `texts` are Text1..Text19; `client` and `property` are the stored
// columns as text; `shown` is the visibility of the property boxes at the press.
void TestIntake::store_data() {
    QTest::addColumn<bool>("nuevo");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<Row>("client");
    QTest::addColumn<Row>("property");
    QTest::addColumn<bool>("appraisalQueue");

    const auto clientRow = [](QStringList v) {
        return Row{{"TipoCliente", v[0]},
                   {"Nombre", v[1]},
                   {"PrimerApellido", v[2]},
                   {"SegundoApellido", v[3]},
                   {"NIF", v[4]},
                   {"Edad", v[5]},
                   {"Telefono", v[6]},
                   {"CodigoPostal", v[7]},
                   {"Calle", v[8]},
                   {"Numero", v[14]},
                   {"Localidad", v[9]},
                   {"ClienteAceptado", "0"},
                   {"ContratoAsociado", "<null>"},
                   {"Provincia", "<null>"},
                   {"Pais", "<null>"}};
    };
    const auto propertyRow = [](QStringList v) {
        return Row{{"TipoPropiedad", v[10]}, {"Tasacion", v[18]},  {"Telefono", v[11]},
                   {"CodigoPostal", v[12]},  {"Calle", v[13]},     {"Numero", v[15]},
                   {"Localidad", v[16]},     {"Provincia", v[17]}, {"Servicio", "<null>"},
                   {"Pais", "<null>"}};
    };
    const auto withNull = [](QStringList v, std::initializer_list<int> boxes) {
        for (int n : boxes)
            v[n - 1] = QStringLiteral("<null>");
        return v;
    };

    QStringList designed(19);
    designed[5] = QStringLiteral("0");
    QTest::newRow("designed contents") << false << designed << "11111" << clientRow(designed)
                                       << propertyRow(withNull(designed, {19})) << true;

    const QStringList empty(19);
    QTest::newRow("after Nuevo cliente") << true << empty << "11111" << clientRow(withNull(empty, {6}))
                                         << propertyRow(withNull(empty, {19})) << true;

    const QStringList buyer = {"comprador",
                               "María de los Ángeles",
                               "Núñez",
                               "Gómez-Pérez",
                               "12345678Z",
                               "41",
                               "612345678",
                               "08001",
                               "Rambla de Catalunya",
                               "Barcelona",
                               "Piso",
                               "934567890",
                               "08015",
                               "Calle de Sepúlveda",
                               "585",
                               "12B",
                               "Barcelona",
                               "Barcelona",
                               "185000"};
    QTest::newRow("buyer, hidden boxes filled")
        << false << buyer << "00001" << clientRow(buyer) << propertyRow(buyer) << false;

    // Blanks around a text are kept: nothing is trimmed on the way.
    QStringList seller = {
        "vendedor", " Jon",        "Etxeberria ",   "",         "87654321X", "67",    "943000111",
        "20001",    "Calle Mayor", "San Sebastián", "Chalet",   "943000222", "20009", "Paseo Nuevo",
        "3",        "7",           "San Sebastián", "Gipuzkoa", "250000"};
    QTest::newRow("seller, hidden appraisal filled")
        << false << seller << "11110" << clientRow(seller) << propertyRow(seller) << false;
    seller[18] = QString();
    QTest::newRow("seller, hidden appraisal empty")
        << false << seller << "11110" << clientRow(seller) << propertyRow(withNull(seller, {19})) << true;
}

void TestIntake::store() {
    QFETCH(bool, nuevo);
    QFETCH(QStringList, values);
    QFETCH(QString, shown);
    QFETCH(Row, client);
    QFETCH(Row, property);
    QFETCH(bool, appraisalQueue);

    if (nuevo)
        QTest::mouseClick(form_->ui().newClientButton, Qt::LeftButton);
    fill(values);
    QCOMPARE(visibility(), shown);
    pressAceptar();

    QCOMPARE(runtime_->shownMessages().size(), size_t(1));
    QCOMPARE(runtime_->shownMessages()[0].text, QStringLiteral("Cliente insertado"));
    QCOMPARE(runtime_->shownMessages()[0].icon, toolkit::Icon::Information);
    QCOMPARE(runtime_->shownMessages()[0].title, runtime_->title());
    QCOMPARE(texts(), values); // the form is not emptied
    QCOMPARE(visibility(), shown);
    QVERIFY(form_->isVisible());

    const QList<Row> c = clients();
    const QList<Row> p = properties();
    QCOMPARE(c.size(), 1);
    QCOMPARE(p.size(), 1);
    for (auto it = client.cbegin(); it != client.cend(); ++it)
        QCOMPARE(c[0].value(it.key()), it.value());
    for (auto it = property.cbegin(); it != property.cend(); ++it)
        QCOMPARE(p[0].value(it.key()), it.value());
    QCOMPARE(p[0].value("NumeroCliente"), c[0].value("NumeroCliente"));

    // The new client waits for acceptance; its property waits for an appraisal when it has none.
    QCOMPARE(readRows(dbPath(), engine::RecordSource("ClientesPendientes")).size(), 1);
    QCOMPARE(readRows(dbPath(), engine::RecordSource("PropiedadesPendientesTasacion")).size(),
             appraisalQueue ? 1 : 0);
}

// Two presses without touching the boxes: two clients with increasing numbers, each property linked to
// its own client.
void TestIntake::twoPressesTwoLinkedPairs() {
    box(2)->setText(QStringLiteral("Ana"));
    pressAceptar();
    pressAceptar();
    const QList<Row> c = clients();
    const QList<Row> p = properties();
    QCOMPARE(c.size(), 2);
    QCOMPARE(p.size(), 2);
    QVERIFY(c[0].value("NumeroCliente").toLongLong() < c[1].value("NumeroCliente").toLongLong());
    QCOMPARE(p[0].value("NumeroCliente"), c[0].value("NumeroCliente"));
    QCOMPARE(p[1].value("NumeroCliente"), c[1].value("NumeroCliente"));
    QCOMPARE(c[1].value("Nombre"), QStringLiteral("Ana"));
    QCOMPARE(runtime_->shownMessages().size(), size_t(2));
}

// Another writer adds a client right after ours is saved (a trigger stands in for it, so the moment is
// certain): the property still carries our client's number, not that of the table's last row.
void TestIntake::propertyTakesItsOwnClient() {
    const std::string store = "INSERT INTO clientes (TipoCliente, Nombre) VALUES ('vendedor', 'Otro');";
    if (TempDatabase::onServer())
        db_->exec("CREATE FUNCTION other_writer() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN " + store +
                  " RETURN NULL; END $$; CREATE TRIGGER other_writer AFTER INSERT ON clientes FOR EACH ROW "
                  "WHEN (NEW.Nombre IS DISTINCT FROM 'Otro') EXECUTE FUNCTION other_writer()");
    else
        db_->exec(
            "CREATE TRIGGER other_writer AFTER INSERT ON clientes WHEN NEW.Nombre IS NOT 'Otro' BEGIN " +
            store + " END");
    box(2)->setText(QStringLiteral("Ana"));
    pressAceptar();
    QCOMPARE(runtime_->shownMessages().size(), size_t(1));
    QCOMPARE(runtime_->shownMessages()[0].text, QStringLiteral("Cliente insertado"));
    const QList<Row> c = clients();
    const QList<Row> p = properties();
    QCOMPARE(c.size(), 2);
    QCOMPARE(c.last().value("Nombre"), QStringLiteral("Otro")); // the last row is not ours
    QCOMPARE(p.size(), 1);
    QCOMPARE(p[0].value("NumeroCliente"), c.first().value("NumeroCliente"));
    QCOMPARE(c.first().value("Nombre"), QStringLiteral("Ana"));
}

// A value the engine refuses, in the client's boxes or in the property's (after the client row has been
// saved): the engine's number and text are shown, nothing is stored in either table, the window and its
// texts stay as they were and the program goes on; once corrected, the same press stores the pair.
void TestIntake::refusedValue_data() {
    QTest::addColumn<int>("boxNumber");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::newRow("age not a number") << 6 << "abc"
                                      << "clientes"
                                      << "Edad";
    QTest::newRow("client phone of 10") << 7 << "6123456789"
                                        << "clientes"
                                        << "Telefono";
    QTest::newRow("type of 11") << 1 << "compradores"
                                << "clientes"
                                << "TipoCliente";
    QTest::newRow("NIF of 10") << 5 << "12345678ZZ"
                               << "clientes"
                               << "NIF";
    QTest::newRow("property phone of 10") << 12 << "9345678901"
                                          << "propiedades"
                                          << "Telefono";
    QTest::newRow("appraisal not a number") << 19 << "mucho"
                                            << "propiedades"
                                            << "Tasacion";
    QTest::newRow("property province of 21") << 18 << "Santa Cruz de Tenerif"
                                             << "propiedades"
                                             << "Provincia";
}

void TestIntake::refusedValue() {
    QFETCH(int, boxNumber);
    QFETCH(QString, text);
    QFETCH(QString, table);
    QFETCH(QString, column);

    // One pair stored first, so "unchanged" is checked against tables that hold rows.
    box(2)->setText(QStringLiteral("Primero"));
    pressAceptar();
    runtime_->clearShownMessages();
    const QList<Row> clientsBefore = clients();
    const QList<Row> propertiesBefore = properties();

    const engine::EngineError expected =
        refusal(dbPath(), table.toStdString(), column.toStdString(), text.toStdString());
    QVERIFY2(expected.number() != 0, "the engine accepts this value");

    box(2)->setText(QStringLiteral("Segundo"));
    box(boxNumber)->setText(text);
    const QStringList textsBefore = texts();
    const QString shownBefore = visibility();
    pressAceptar();

    QCOMPARE(runtime_->shownMessages().size(), size_t(1));
    const QString message = runtime_->shownMessages()[0].text;
    QVERIFY2(message.contains(QString::number(expected.number())), qPrintable(message));
    QVERIFY2(message.contains(QString::fromStdString(expected.text())), qPrintable(message));
    QVERIFY(!runtime_->ended());
    QVERIFY(form_->isVisible());
    QCOMPARE(texts(), textsBefore);
    QCOMPARE(visibility(), shownBefore);
    QCOMPARE(clients(), clientsBefore);
    QCOMPARE(properties(), propertiesBefore);

    // Nothing is left held: the corrected press stores the pair.
    runtime_->clearShownMessages();
    box(boxNumber)->setText(boxNumber == 6 ? QStringLiteral("30") : QString());
    pressAceptar();
    QCOMPARE(runtime_->shownMessages().size(), size_t(1));
    QCOMPARE(runtime_->shownMessages()[0].text, QStringLiteral("Cliente insertado"));
    const QList<Row> c = clients();
    const QList<Row> p = properties();
    QCOMPARE(c.size(), clientsBefore.size() + 1);
    QCOMPARE(p.size(), propertiesBefore.size() + 1);
    QCOMPARE(c.last().value("Nombre"), QStringLiteral("Segundo"));
    QCOMPARE(p.last().value("NumeroCliente"), c.last().value("NumeroCliente"));
}

// No database file where the location says: the engine's error, naming the file looked for; no file is
// created and the window stays as it was.
void TestIntake::missingFile_data() {
    QTest::addColumn<bool>("relative");
    QTest::newRow("absolute location") << false;
    QTest::newRow("bd1 in the working folder") << true;
}

void TestIntake::missingFile() {
    QFETCH(bool, relative);
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const QString previousDir = QDir::currentPath();
    QString lookedFor;
    if (relative) {
        QVERIFY(QDir::setCurrent(empty.path()));
        engine::DBEngine::instance().setLocation("bd1");
        lookedFor = QDir::current().absoluteFilePath(QStringLiteral("bd1.mdb"));
    } else {
        lookedFor = empty.filePath(QStringLiteral("bd1.mdb"));
        engine::DBEngine::instance().setLocation(lookedFor.toStdString());
    }
    box(1)->setText(QStringLiteral("vendedor"));
    const QStringList textsBefore = texts();
    pressAceptar();
    QDir::setCurrent(previousDir);

    QCOMPARE(runtime_->shownMessages().size(), size_t(1));
    const QString message = runtime_->shownMessages()[0].text;
    QVERIFY2(message.contains(lookedFor), qPrintable(message));
    QVERIFY2(message.contains(QString::number(engine::err::kFileNotFound)), qPrintable(message));
    QVERIFY(!QFile::exists(empty.filePath(QStringLiteral("bd1.mdb"))));
    QVERIFY(!runtime_->ended());
    QVERIFY(form_->isVisible());
    QCOMPARE(texts(), textsBefore);
    QCOMPARE(visibility(), QStringLiteral("11110"));
}

// "&Volver" (through its access key) hides the window with its contents, the menu beside it stays;
// section code 7 on the menu brings back the same texts and the same hidden boxes.
void TestIntake::volverKeepsState() {
    openThroughMenu();
    box(2)->setText(QStringLiteral("Luis"));
    box(6)->setText(QStringLiteral("52"));
    box(12)->setText(QStringLiteral("911111111"));
    box(1)->setText(QStringLiteral("comprador"));
    const QStringList before = texts();
    QVERIFY(QTest::qWaitForWindowActive(form_->window()));
    QTest::keyClick(form_->window(), Qt::Key_V, Qt::AltModifier);
    QTRY_VERIFY(!form_->isVisible());
    QVERIFY(form_->isLoaded());
    QVERIFY(app_->principal.isVisible());
    QVERIFY(!runtime_->ended());

    box(3)->setText(QStringLiteral("Ruiz")); // a reference while hidden keeps the window as it is
    QVERIFY(!form_->isVisible());
    openThroughMenu();
    QVERIFY(form_->isVisible());
    QStringList expected = before;
    expected[2] = QStringLiteral("Ruiz");
    QCOMPARE(texts(), expected);
    QCOMPARE(visibility(), QStringLiteral("00001"));
}

// The close box discards the contents: section code 7 on the menu then opens the design.
void TestIntake::closeBoxGivesDesign() {
    openThroughMenu();
    box(1)->setText(QStringLiteral("vendedor"));
    box(6)->setText(QStringLiteral("33"));
    box(19)->setText(QStringLiteral("1000"));
    form_->window()->close();
    QVERIFY(!form_->isLoaded());
    QVERIFY(!runtime_->ended());
    QVERIFY(clients().isEmpty());

    openThroughMenu();
    QVERIFY(form_->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(form_->window()));
    QCOMPARE(texts(),
             QStringList({"", "", "", "", "", "0", "", "", "", "", "", "", "", "", "", "", "", "", ""}));
    QCOMPARE(visibility(), QStringLiteral("11111"));
    QCOMPARE(QApplication::focusWidget(), box(1));
}

// Two processes store clients into one file at the same time: every property carries the number of the
// client stored with it (each writer names the client and the property's street alike).
void TestIntake::twoProcessesAtOnce() {
    const int perWriter = 150;
    const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/intake_writer");
    QProcess a, b;
    for (auto [process, tag] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(writer, {db_->path(), QString::number(perWriter), QString::fromLatin1(tag)});
        QVERIFY2(process->waitForStarted(), qPrintable(writer));
    }
    for (QProcess *process : {&a, &b})
        QVERIFY(process->waitForReadyRead(30000)); // "ready"
    for (QProcess *process : {&a, &b}) {
        process->write("go\n");
        process->closeWriteChannel();
    }
    for (QProcess *process : {&a, &b}) {
        QVERIFY(process->waitForFinished(300000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
    }

    QMap<QString, QString> nameByClient;
    for (const Row &c : clients())
        nameByClient.insert(c.value("NumeroCliente"), c.value("Nombre"));
    const QList<Row> p = properties();
    QCOMPARE(nameByClient.size(), 2 * perWriter);
    QCOMPARE(p.size(), 2 * perWriter);
    QSet<QString> linked;
    for (const Row &property : p) {
        QCOMPARE(nameByClient.value(property.value("NumeroCliente")), property.value("Calle"));
        linked.insert(property.value("NumeroCliente"));
    }
    QCOMPARE(linked.size(), 2 * perWriter); // one property per client
}

QTEST_MAIN(TestIntake)
#include "test_intake.moc"
