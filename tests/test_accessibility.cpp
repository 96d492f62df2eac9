// What a screen reader meets: every window's accessible tree names its boxes after their labels and
// its buttons after their captions, and operating an option or a check box through the accessibility
// interface does what the user's click does.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <memory>

#include "app/access_codes.h"
#include "app/app_forms.h"
#include "backup/backup_form.h"
#include "engine/database.h"
#include "intake/client_intake_form.h"
#include "review/review_screen.h"
#include "support/app_fixture.h"
#include "support/forms_fixture.h"
#include "support/review_fixture.h"
#include "toolkit/bound_controls.h"
#include "toolkit/controls.h"
#include "toolkit/data_bar.h"
#include "toolkit/form.h"
#include "toolkit/option_button.h"
#include "toolkit/record_model.h"
#include "toolkit/translations.h"
#include "toolkit/twips.h"

using testsupport::userClick;
using IntList = QList<int>;

namespace {

// Login, menu and the intake window of one run, on the demo codes (director "d", administrator "a").
struct AppRun {
    // Its path() is the folder where the backup form keeps its settings file, copias.conf, so each
    // run starts with its own settings.
    testsupport::TempSettings settings;
    app::AccessCodes codes;
    std::unique_ptr<toolkit::Runtime> runtime;
    std::unique_ptr<app::AppForms> forms;
    std::unique_ptr<intake::ClientIntakeForm> intake;
    std::unique_ptr<backup::BackupForm> backup;

    // The order matters. The demo codes are provisioned before AppForms is built from them, and
    // the runtime exists before every form that takes it by reference. The login window is shown
    // through runtime->runHandler, so a new AppRun starts at the login window, ready for login().
    AppRun() {
        testsupport::provisionDemoCodes(codes);
        runtime = testsupport::headlessRuntime();
        forms = std::make_unique<app::AppForms>(*runtime, codes);
        intake = std::make_unique<intake::ClientIntakeForm>(*runtime, engine::DBEngine::instance());
        backup = std::make_unique<backup::BackupForm>(*runtime, engine::DBEngine::instance(),
                                                      settings.path() + QStringLiteral("/copias.conf"));
        runtime->runHandler([this] { forms->user.show(); });
    }
    // The forms are destroyed before the runtime they refer to, in reverse order of construction.
    // flushDeletes then runs the deferred deletions, so that cleanup() finds no top-level widget
    // left.
    ~AppRun() {
        backup.reset();
        intake.reset();
        forms.reset();
        runtime.reset();
        testsupport::flushDeletes();
    }
    // Types the code into the password box and clicks accept as the user would. The tests pass "d"
    // for the director and "a" for the administrator.
    void login(const QString &clave) {
        QTest::keyClicks(forms->user.ui().password, clave);
        userClick(forms->user.ui().acceptButton);
    }
};

// Every lookup of a node in these tests goes through this one call.
QAccessibleInterface *accessible(QObject *object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Runs the clicks that accessibility actions left queued for the event loop.
void runQueuedClicks() {
    // Only posted MetaCall events, the queued slot calls, are delivered, for all receivers. Timers
    // and other posted events stay queued, so a test sees just the click that an action deferred.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// An option and a check box whose clicks open a message box, and a data bar with no records open,
// whose moves answer with one.
class BoxesForm : public toolkit::Form {
public:
    using Form::Form;
    // window() is called before the pointers are read, because they stay null until createControls
    // has run. Any name other than "option" or "check box" looks for the data bar's button whose
    // accessibleName() is "Siguiente". It returns null if there is none.
    QAbstractButton *control(const QString &which) {
        window();
        if (which == QLatin1String("option"))
            return option_;
        if (which == QLatin1String("check box"))
            return check_;
        for (auto *b : bar_->findChildren<QAbstractButton *>())
            if (b->accessibleName() == QLatin1String("Siguiente"))
                return b;
        return nullptr;
    }

protected:
    // Geometry is given in twips through rectTw. The option reacts to clickedByUser and the check
    // box to QCheckBox::clicked, so both go through the user's click path. Each shows a message
    // that the test reads back from runtime->shownMessages(). The data bar gets an empty
    // RecordModel, so a move answers with the "no active record" message.
    void createControls(QWidget *w) override {
        using toolkit::rectTw;
        toolkit::designWindow(w, name(), rectTw(1200, 1200, 4800, 3600), toolkit::Border::Sizable);
        option_ = toolkit::optionButton(w, QStringLiteral("&Uno"), rectTw(120, 120, 1800, 375));
        check_ = toolkit::checkBox(w, QStringLiteral("&Dos"), rectTw(120, 600, 1800, 375));
        bar_ = new toolkit::DataBar(w);
        bar_->setModel(new toolkit::RecordModel(w));
        bar_->setGeometry(rectTw(120, 1200, 4000, 375));
        on(option_, &toolkit::OptionButton::clickedByUser,
           [this] { showMessage(QStringLiteral("Uno elegido")); });
        on(check_, &QCheckBox::clicked, [this] { showMessage(QStringLiteral("Dos marcado")); });
    }
    // Clears the pointers when the form's widgets go, so that control() after an unload hands out
    // null rather than a deleted widget.
    void controlsDestroyed() override {
        option_ = nullptr;
        check_ = nullptr;
        bar_ = nullptr;
    }

private:
    toolkit::OptionButton *option_ = nullptr;
    QCheckBox *check_ = nullptr;
    toolkit::DataBar *bar_ = nullptr;
};

// Depth first, in the tree's own order; table cells are left out.
void walk(QAccessibleInterface *node, const std::function<void(QAccessibleInterface *)> &visit) {
    // Each node is visited before its children. A table is visited itself, but its children are
    // never walked. Children for which child(i) returns null are skipped.
    visit(node);
    if (node->role() == QAccessible::Table)
        return;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface *child = node->child(i))
            walk(child, visit);
}

// A label's caption as a name: no access-key marks, no trailing colon.
QString asName(const QString &caption) {
    // Every '&' is removed, and a colon is removed only at the end, together with the whitespace
    // around it. For example, "&Usuario:" becomes "Usuario", and "Código Postal :  " becomes
    // "Código Postal". A colon inside the text stays.
    return QString(caption).remove(QLatin1Char('&')).remove(QRegularExpression(QStringLiteral("\\s*:\\s*$")));
}

// These are the roles whose nodes must carry a non-empty name without '&' and, when enabled, a
// press action (PushButton) or a toggle action (the other three).
bool isButton(QAccessible::Role role) {
    return role == QAccessible::PushButton || role == QAccessible::RadioButton ||
           role == QAccessible::CheckBox || role == QAccessible::ButtonMenu;
}

// The menu's visible state after some operations.
struct MenuState {
    // The menu's sectionCode, read as it stands after the clicks.
    int sectionCode;
    // The text of the section title label.
    QString label1;
    // Option numbers from 1 to 14 in ascending order, so two states compare equal only if the same
    // options are enabled and selected.
    IntList enabled, selected;
};

// Reads options 1 to 14; index 0 of option is never read.
MenuState menuState(app::MainMenuForm &menu) {
    MenuState s{menu.sectionCode, menu.ui().sectionTitle->text(), {}, {}};
    for (int i = 1; i <= 14; ++i) {
        if (menu.ui().option[i]->isEnabled())
            s.enabled << i;
        if (menu.ui().option[i]->value())
            s.selected << i;
    }
    return s;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    // Must succeed before any test, because every expected name and message in the data is the
    // Spanish text.
    void initTestCase() { QVERIFY(toolkit::installSpanishTranslation()); }

    // Runs after each test row. A test that leaves any top-level window alive fails here, after
    // the deferred deletes have run.
    void cleanup() {
        testsupport::flushDeletes();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // Each window's tree: boxes named by their labels (and related to them), buttons and options by
    // their captions without access-key marks, each with the action a screen reader uses.
    void treesNameEveryControl_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("names"); // names of boxes and buttons in tree order; empty: not checked
        QTest::newRow("login") << "FormUser"
                               << "Usuario|Clave|Aceptar|Reset|Salir";
        QTest::newRow("menu")
            << "FormPrincipal"
            << "Dirección|Administración|Compra, venta y alquiler|Copia de seguridad|Nuevo usuario|"
               "Aceptar|Salir|Estadísticas|Supervisión c/v/a|Atención a clientes|"
               "Gestión de contratos|Gestión de documentos|Supervisión|Contabilidad|"
               "Gestión de servicios|Gestión clientes|Gestión propiedades";
        QTest::newRow("intake")
            << "FormAtencion_clientes"
            << "Tipo|Nombre|Primer Apellido|Segundo Apellido|N.I.F.|Edad|Teléfono|Código Postal|"
               "Calle|Número|Ciudad|Tipo|Tasación|Teléfono|Código Postal|Calle|Número|Ciudad|"
               "Provincia|Aceptar|Nuevo cliente|Volver|Importar…";
        QTest::newRow("backup") << "frmCopiaSeguridad"
                                << "Carpeta de las copias|Cambiar carpeta…|Hacer copia ahora|"
                                   "Una copia automática al entrar cada día|Comprobar copia|Volver";
        // The review screens are checked for their labels, names and actions only. Their names are
        // left empty, so their order is not compared.
        for (const char *screen :
             {"frmClientesPendientes", "frmContratosPendientes", "frmPropiedadesPendientesServicio",
              "frmPropiedadesPendientesTasacion", "frmConsultaContratosModificados"})
            QTest::newRow(screen) << screen << QString();
    }

    void treesNameEveryControl() {
        QFETCH(QString, window);
        QFETCH(QString, names);
        std::unique_ptr<AppRun> run;
        std::unique_ptr<testsupport::ReviewFixture> review;
        QWidget *top = nullptr;
        // Screens whose names start with "frm" open through the review fixture, except the backup
        // window, which belongs to the application. The others come from a full run, logged in as
        // the director unless the window is the login window itself.
        if (window.startsWith(QLatin1String("frm")) && window != QLatin1String("frmCopiaSeguridad")) {
            review = std::make_unique<testsupport::ReviewFixture>();
            top = review->open(window).window();
        } else {
            run = std::make_unique<AppRun>();
            if (window != QLatin1String("FormUser"))
                run->login(QStringLiteral("d"));
            toolkit::Form *form = run->runtime->form(window);
            QVERIFY(form);
            form->show();
            top = form->window();
        }
        QVERIFY(top->isVisible());

        QStringList seen;
        int boxes = 0;
        walk(accessible(top), [&](QAccessibleInterface *node) {
            const QAccessible::Role role = node->role();
            const QString name = node->text(QAccessible::Name);
            QWidget *widget = qobject_cast<QWidget *>(node->object());
            const auto *button = qobject_cast<QAbstractButton *>(widget);
            // A node must be named by a label when it is an editable box, or a button with no
            // caption of its own.
            const bool labelled = role == QAccessible::EditableText || (button && button->text().isEmpty());
            if (labelled) {
                // Named by the label whose buddy it is, and related to that label.
                QLabel *label = nullptr;
                // Only the label's direct siblings are searched. If several have this widget as
                // buddy, the last one found wins.
                for (QLabel *l : widget->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
                    if (l->buddy() == widget)
                        label = l;
                QVERIFY2(label, qPrintable(widget->objectName() + QStringLiteral(" has no label")));
                QCOMPARE(name, asName(label->text()));
                bool related = false;
                // The node passes if any of its Label relations points to that same label object.
                for (const auto &[other, relation] : node->relations(QAccessible::Label))
                    related = related || other->object() == label;
                QVERIFY2(related, qPrintable(widget->objectName()));
                ++boxes;
            } else if (button) {
                const QString own = button->accessibleName();
                // A button's own accessibleName, if set, takes precedence. Otherwise its caption
                // is used without access-key marks: "&Dos" gives "Dos".
                QCOMPARE(name, own.isEmpty() ? QString(button->text()).remove(QLatin1Char('&')) : own);
            }
            if (isButton(role)) {
                QVERIFY2(!name.isEmpty(), qPrintable(widget->objectName()));
                QVERIFY2(!name.contains(QLatin1Char('&')), qPrintable(name));
                const QStringList actions = node->actionInterface()->actionNames();
                const QString expected = role == QAccessible::PushButton
                                             ? QAccessibleActionInterface::pressAction()
                                             : QAccessibleActionInterface::toggleAction();
                // Only enabled buttons are required to offer the action.
                if (widget->isEnabled())
                    QVERIFY2(actions.contains(expected), qPrintable(name));
            }
            // seen keeps the walk order, so the joined string checks both the names and the order
            // in which a screen reader meets them.
            if (role == QAccessible::EditableText || isButton(role))
                seen << name;
        });
        // Every window except the menu must have had at least one labelled box checked.
        QVERIFY(boxes > 0 || window == QLatin1String("FormPrincipal"));
        if (!names.isEmpty())
            QCOMPARE(seen.join(QLatin1Char('|')), names);
    }

    // An option operated through the accessibility interface sets the section code and its title as
    // the user's click does, and the options that follow it; on a selected or disabled option nothing.
    void optionsOperatedByScreenReader_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<IntList>("options");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("seccion");
        QTest::addColumn<QString>("label1");
        const QString toggle = QAccessibleActionInterface::toggleAction();
        const QString press = QAccessibleActionInterface::pressAction();
        // Options are operated in list order. For example, 3, 11, 12 leads to section 7 with the
        // title "Atención a Clientes", whether by toggle or by press.
        QTest::newRow("intake by toggle")
            << "d" << IntList{3, 11, 12} << toggle << 7 << "Atención a Clientes";
        QTest::newRow("intake by press") << "d" << IntList{3, 11, 12} << press << 7 << "Atención a Clientes";
        QTest::newRow("supervision") << "d" << IntList{1, 6, 8} << toggle << 4
                                     << "Supervisión compra, venta y alquiler";
        QTest::newRow("backup") << "a" << IntList{4} << toggle << 1 << "Copia de seguridad";
        // Operating option 9 a second time while it is selected must leave section 5 as it was.
        QTest::newRow("selected again stays") << "d" << IntList{2, 9, 9} << toggle << 5 << "Contabilidad";
        QTest::newRow("selected department again")
            << "d" << IntList{3, 14, 3} << toggle << 9 << "Gestión de Propiedades";
        // The administrator's option 1 is disabled, so operating it changes nothing: section code
        // 0 and an empty title.
        QTest::newRow("disabled for the administrator") << "a" << IntList{1} << toggle << 0 << "";
        QTest::newRow("disabled section") << "d" << IntList{3, 12} << press << 0 << "";
    }

    void optionsOperatedByScreenReader() {
        QFETCH(QString, clave);
        QFETCH(IntList, options);
        QFETCH(QString, action);
        QFETCH(int, seccion);
        QFETCH(QString, label1);

        // The run driven through accessibility lives inside its own block, so its windows are gone
        // before the second run logs in and repeats the same options by click.
        MenuState byReader;
        {
            AppRun run;
            run.login(clave);
            app::MainMenuForm &menu = run.forms->principal;
            QVERIFY(menu.isVisible());
            for (int i : options) {
                const bool wasSelected = menu.ui().option[i]->value();
                QAccessibleInterface *option = accessible(menu.ui().option[i]);
                QCOMPARE(option->role(), QAccessible::RadioButton);
                option->actionInterface()->doAction(action);
                QCOMPARE(menu.ui().option[i]->value(), wasSelected); // returned before the click runs
                runQueuedClicks();
                // Operating it never clears a selected option, and selects an enabled one.
                QCOMPARE(menu.ui().option[i]->value(), wasSelected || menu.ui().option[i]->isEnabled());
                // The accessible state must report the same checked value as the widget after the
                // queued click.
                QCOMPARE(option->state().checked, menu.ui().option[i]->value());
            }
            byReader = menuState(menu);
        }
        QCOMPARE(byReader.sectionCode, seccion);
        QCOMPARE(byReader.label1, label1);

        AppRun run;
        run.login(clave);
        for (int i : options)
            userClick(run.forms->principal.ui().option[i]);
        const MenuState byClick = menuState(run.forms->principal);
        // The reader's result must match the click's result in all four parts of the state, not
        // just the data values.
        QCOMPARE(byReader.sectionCode, byClick.sectionCode);
        QCOMPARE(byReader.label1, byClick.label1);
        QCOMPARE(byReader.enabled, byClick.enabled);
        QCOMPARE(byReader.selected, byClick.selected);
    }

    // The actions return before the message box the click may open (the click waits for the event
    // loop), so a screen reader is not held while the box is up; a window unloaded meanwhile drops it.
    void actionsReturnBeforeTheirMessageBox_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("unloaded");
        QTest::addColumn<QString>("message");
        const QString toggle = QAccessibleActionInterface::toggleAction();
        const QString press = QAccessibleActionInterface::pressAction();
        QTest::newRow("option, toggle") << "option" << toggle << false << "Uno elegido";
        QTest::newRow("option, press") << "option" << press << false << "Uno elegido";
        QTest::newRow("check box, toggle") << "check box" << toggle << false << "Dos marcado";
        QTest::newRow("check box, press") << "check box" << press << false << "Dos marcado";
        QTest::newRow("data bar button") << "data bar" << press << false << "No hay ningún registro activo.";
        QTest::newRow("option, window unloaded") << "option" << toggle << true << "";
        QTest::newRow("data bar button, window unloaded") << "data bar" << press << true << "";
    }
    void actionsReturnBeforeTheirMessageBox() {
        QFETCH(QString, control);
        QFETCH(QString, action);
        QFETCH(bool, unloaded);
        QFETCH(QString, message);
        // The form is built on its own headless runtime, whose shownMessages() collects every
        // message the controls show.
        auto runtime = testsupport::headlessRuntime();
        BoxesForm form(*runtime, QStringLiteral("FormCajas"));
        form.show();
        QAccessibleInterface *node = accessible(form.control(control));
        QVERIFY(node->actionInterface()->actionNames().contains(action));
        node->actionInterface()->doAction(action);
        // doAction has returned, but no message has been shown yet, because the click still waits
        // in the queue.
        QVERIFY(runtime->shownMessages().empty());
        // The form is unloaded and its widgets are deleted before the queued click is delivered.
        // The expected message list is then empty.
        if (unloaded) {
            form.unload();
            testsupport::flushDeletes();
        }
        runQueuedClicks();
        QStringList shown;
        for (const toolkit::Message &m : runtime->shownMessages())
            shown << m.text;
        QCOMPARE(shown, message.isEmpty() ? QStringList{} : QStringList{message});
        // A form not unloaded above is unloaded here, so that cleanup() finds no window.
        if (!unloaded)
            form.unload();
    }

    // A review check box ticked or cleared through the accessibility interface is the user's edit: it
    // is written back when the data bar moves on (operated through its accessible buttons as well).
    void checkBoxToggledByScreenReaderIsAnEdit_data() {
        QTest::addColumn<QString>("screen");
        // An index into s.ui().check(), not a column of the table.
        QTest::addColumn<int>("check");
        // An index into s.ui().text() for the box that shows the record's key.
        QTest::addColumn<int>("keyField");
        QTest::addColumn<QString>("stored"); // SQL reading the column for the key, appended at the end
        QTest::addColumn<QString>("action");
        QTest::newRow("client accepted") << "frmClientesPendientes" << 3 << 0
                                         << "SELECT ClienteAceptado FROM clientes WHERE NumeroCliente="
                                         << QAccessibleActionInterface::toggleAction();
        QTest::newRow("contract active") << "frmConsultaContratosModificados" << 19 << 17
                                         << "SELECT ContratoActivo FROM contratos WHERE NumeroContrato="
                                         << QAccessibleActionInterface::pressAction();
        QTest::newRow("contract modified") << "frmConsultaContratosModificados" << 23 << 17
                                           << "SELECT ContratoModificado FROM contratos WHERE NumeroContrato="
                                           << QAccessibleActionInterface::toggleAction();
    }

    void checkBoxToggledByScreenReaderIsAnEdit() {
        QFETCH(QString, screen);
        QFETCH(int, check);
        QFETCH(int, keyField);
        QFETCH(QString, stored);
        QFETCH(QString, action);
        testsupport::ReviewFixture f;
        review::ReviewScreen &s = f.open(screen);
        toolkit::BoundCheckBox *box = s.ui().check(check);
        QVERIFY(box);
        // For example, the query "...WHERE NumeroCliente=" followed by the key shown, such as
        // "12", reads this record's stored value.
        const std::string sql = (stored + s.ui().text(keyField)->text()).toStdString();
        // The stored value is expected as "0" or "1", which is what QString::number gives for the
        // box's bool.
        const QString before = f.text(sql);
        QCOMPARE(before, QString::number(box->isChecked()));
        // Nothing is pending before the action, so the edit below comes only from the action.
        QVERIFY(!box->dataChanged());

        QAccessibleInterface *node = accessible(box);
        QCOMPARE(node->role(), QAccessible::CheckBox);
        node->actionInterface()->doAction(action);
        QCOMPARE(box->isChecked(), before.toInt()); // returned before the click runs
        runQueuedClicks();
        // 1 - before flips 0 to 1 and 1 to 0.
        QCOMPARE(box->isChecked(), 1 - before.toInt());
        QCOMPARE(node->state().checked, box->isChecked());
        QVERIFY(box->dataChanged());

        // The data bar's "Siguiente" button is found by its accessible name, the name a screen
        // reader would use.
        QAbstractButton *next = nullptr;
        for (auto *b : s.ui().dataBar->findChildren<QAbstractButton *>())
            if (accessible(b)->text(QAccessible::Name) == QLatin1String("Siguiente"))
                next = b;
        QVERIFY(next);
        accessible(next)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press's click is queued too, so the write happens only once events run. QTRY_COMPARE
        // processes events while it waits.
        QTRY_COMPARE(f.text(sql), QString::number(1 - before.toInt()));
        // Moving on with a pending edit must show no message.
        QVERIFY(f.runtime->shownMessages().empty());
    }
};

// Creates the QApplication and runs every private slot of TestAccessibility, including each row of
// the data functions.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
