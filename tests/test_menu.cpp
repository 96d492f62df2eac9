// The main menu: departments, sections and sub-sections, the section code and what "&Aceptar" opens.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "app/access_codes.h"
#include "app/app_forms.h"
#include "support/app_fixture.h"
#include "support/forms_fixture.h"
#include "toolkit/controls.h"
#include "toolkit/option_button.h"
#include "toolkit/translations.h"
#include "toolkit/twips.h"

using namespace toolkit;
using testsupport::userClick;
using IntList = QList<int>;

// Drives the main menu through the login form and checks, for each sequence of option clicks,
// which options are enabled and selected, the section code, the section title and what "&Aceptar"
// then shows. Before every test, init builds fresh settings, demo access codes, a headless runtime
// and the login form, plus one work window for each code in kWorkCodes, registered under the name
// the menu derives from that code. After every test, cleanup tears all of it down and fails if any
// top-level widget survives. Helpers log in with a password ("d" for the director level, "a" for
// the administrator level, as everyLevelRowHolds pairs them), click options by number, and report
// which work windows are visible and whether a message was added. Further tests cover "Nuevo
// usuario", "&Salir", the close box, the control layout, and keyboard use through arrows, Tab,
// Enter and access keys; registering AccessLevel as a metatype lets it be fetched as a data column
// with QFETCH.
Q_DECLARE_METATYPE(toolkit::AccessLevel)

namespace {

// Stands in for a work window: the menu only shows it, by name.
class WorkWindow : public Form {
public:
    using Form::Form;
    // Counts calls to onLoad, so a test can tell a first load apart from a window that was only
    // shown or brought forward again; aceptarTwiceOpensOnce expects it to stay at 1.
    int loads = 0;
    // Counts calls to onUnload; salirEndsWithoutUnloadHandlers and closeBox expect it to stay at 0
    // when the program ends or the menu closes.
    int unloads = 0;

protected:
    void createControls(QWidget *w) override {
        // Titles the window with its own name and gives it a sizable border, at a rectangle given
        // in twips.
        designWindow(w, name(), rectTw(2000, 2000, 4000, 3000), Border::Sizable);
    }
    void onLoad() override { ++loads; }
    void onUnload() override { ++unloads; }
};

// Section codes that get a work window. Code 5, which the "Contabilidad" rows reach through option
// 9, has none, so "&Aceptar" there reports "" rather than a window name.
const int kWorkCodes[] = {1, 2, 3, 4, 6, 7, 8, 9};

} // namespace

// Qt Test object whose private slots QTEST_MAIN runs in order; init and cleanup wrap every test
// function and every data row, so no state carries between rows.
class TestMenu : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempSettings> settings_;
    // Filled by provisionDemoCodes and handed to AppForms; the passwords the tests type at login
    // must be accepted against it.
    std::unique_ptr<app::AccessCodes> codes_;
    std::unique_ptr<Runtime> rt_;
    std::unique_ptr<app::AppForms> forms_;
    // Work windows keyed by the name sectionWindowName gives their code. std::map iterates in name
    // order, so whatOpened joins several names sorted, e.g. "frmClientesPendientes" before
    // "frmContratosPendientes" because 'l' sorts before 'o'.
    std::map<QString, std::unique_ptr<WorkWindow>> work_;

    // The main menu form held by AppForms; usable only between init and cleanup, while forms_
    // exists.
    app::MainMenuForm &menu() { return forms_->principal; }
    // at() throws for a name that init did not register, instead of returning null.
    WorkWindow *work(const QString &name) { return work_.at(name).get(); }

    // Clears the box first so a second login after "Nuevo usuario" does not append to text left
    // there, then types the password and clicks accept; the visibility check records a failure if
    // the password was refused.
    void login(const QString &clave) {
        forms_->user.ui().password->clear();
        QTest::keyClicks(forms_->user.ui().password, clave);
        userClick(forms_->user.ui().acceptButton);
        QVERIFY(menu().isVisible());
    }
    // The order matters: each click acts on the enabled and selected state that the earlier clicks
    // left.
    void click(const IntList &options) {
        for (int i : options)
            userClick(menu().ui().option[i]);
    }
    // Lists the enabled option numbers from 1 to 14 in ascending order, the same form the data
    // columns are written in.
    IntList enabledOptions() {
        IntList r;
        for (int i = 1; i <= 14; ++i)
            if (menu().ui().option[i]->isEnabled())
                r << i;
        return r;
    }
    // Lists, ascending, the options whose value is set.
    IntList selectedOptions() {
        IntList r;
        for (int i = 1; i <= 14; ++i)
            if (menu().ui().option[i]->value())
                r << i;
        return r;
    }
    // Builds from..to inclusive and appends plus; range(2, 4, range(9, 14)) gives 2, 3, 4, 9, 10,
    // 11, 12, 13, 14, the administrator's enabled set.
    static IntList range(int from, int to, IntList plus = {}) {
        IntList r;
        for (int i = from; i <= to; ++i)
            r << i;
        return r + plus;
    }
    // What "&Aceptar" did: the one work window it loaded, "message", or "" for nothing.
    QString pressAceptar() {
        // Every work window visible afterwards is reported, not only one this press opened, so a
        // window left visible by an earlier step appears in the result too.
        return whatOpened([this] { userClick(menu().ui().acceptButton); });
    }
    // Runs press, then reports every work window visible at that point, joined by '+', followed by
    // "message" if the runtime's message count grew; it returns "" when neither happened.
    QString whatOpened(const std::function<void()> &press) {
        // Counted before press so that only messages added by this press count, not ones shown by
        // earlier steps.
        const size_t messages = rt_->shownMessages().size();
        press();
        QStringList opened;
        for (auto &[name, w] : work_)
            if (w->isVisible())
                opened << name;
        if (rt_->shownMessages().size() > messages)
            opened << QStringLiteral("message");
        // e.g. two visible windows and a new message give
        // "frmClientesPendientes+frmContratosPendientes+message".
        return opened.join(QLatin1Char('+'));
    }

private slots:
    // Runs once before any test; if the translation cannot be installed, initTestCase fails and Qt
    // Test runs none of the test functions.
    void initTestCase() { QVERIFY(installSpanishTranslation()); }

    // Runs before each test function and each data row, so every row starts at the login form with
    // a menu that has not been used yet.
    void init() {
        settings_ = std::make_unique<testsupport::TempSettings>();
        codes_ = std::make_unique<app::AccessCodes>();
        testsupport::provisionDemoCodes(*codes_);
        rt_ = testsupport::headlessRuntime();
        forms_ = std::make_unique<app::AppForms>(*rt_, *codes_);
        for (int code : kWorkCodes) {
            // The name comes from the menu's own code-to-name mapping, so a row that expects e.g.
            // "frmCopiaSeguridad" for code 1 checks that mapping as well.
            const QString name = app::MainMenuForm::sectionWindowName(code);
            work_[name] = std::make_unique<WorkWindow>(*rt_, name);
        }
        // Each test begins at the login form; login() is the only way the tests reach the menu.
        rt_->runHandler([this] { forms_->user.show(); });
    }

    // Releases in reverse order of creation: work windows and forms, built on the runtime and
    // codes, go before them. flushDeletes then lets deferred deletions run, so the final check
    // catches any top-level widget a test leaves behind.
    void cleanup() {
        work_.clear();
        forms_.reset();
        rt_.reset();
        codes_.reset();
        settings_.reset();
        testsupport::flushDeletes();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // Columns: the password, the options clicked in order, the expected enabled and selected
    // options, the expected section code, the text of the section title, and what "&Aceptar" then
    // gives (a window name, "message" or ""). Read together, the rows map options to codes as 4→1,
    // 5→2, 7→3, 8→4, 9→5, 10→6, 12→7, 13→8, 14→9, while options 1, 2, 3, 6 and 11 set no code of
    // their own.
    void sectionStates_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<IntList>("clicks");
        QTest::addColumn<IntList>("enabled");
        QTest::addColumn<IntList>("selected");
        QTest::addColumn<int>("seccion");
        QTest::addColumn<QString>("label1");
        QTest::addColumn<QString>("opens");
        const IntList depts = range(1, 4);
        const QString ask = QStringLiteral("message");
        // At first the director has every option enabled and none selected, with code 0, so
        // "&Aceptar" only shows the message.
        QTest::newRow("fresh") << "d" << IntList{} << range(1, 14) << IntList{} << 0 << "" << ask;
        // The administrator cannot choose the director's sections, not even before choosing a department.
        QTest::newRow("fresh, administrator")
            << "a" << IntList{} << IntList{2, 3, 4} + range(9, 14) << IntList{} << 0 << "" << ask;
        // On the first display a section can be clicked before any department: option 8 alone
        // becomes selected and sets code 4, and nothing gets disabled.
        QTest::newRow("Supervisión c/v/a at once")
            << "d" << IntList{8} << range(1, 14) << IntList{8} << 4 << "Supervisión compra, venta y alquiler"
            << "frmClientesPendientes";
        // The administrator's option 8 is disabled from the start, so the click changes nothing
        // and the code stays 0.
        QTest::newRow("Supervisión c/v/a at once, administrator")
            << "a" << IntList{8} << IntList{2, 3, 4} + range(9, 14) << IntList{} << 0 << "" << ask;
        QTest::newRow("Gestión de documentos at once, administrator")
            << "a" << IntList{5} << IntList{2, 3, 4} + range(9, 14) << IntList{} << 0 << "" << ask;
        QTest::newRow("Gestión de servicios, administrator")
            << "a" << IntList{2, 10} << IntList{2, 3, 4, 9, 10} << IntList{2, 10} << 6
            << "Gestión de Servicios"
            << "frmPropiedadesPendientesServicio";
        QTest::newRow("Atención a clientes at once")
            << "d" << IntList{12} << range(1, 14) << IntList{12} << 7 << "Atención a Clientes"
            << "FormAtencion_clientes";
        // Choosing "Dirección" leaves 1 to 6 enabled, the four departments and its sections 5 and
        // 6; 7 to 14 are disabled, and the sub-sections 7 and 8 wait for option 6.
        QTest::newRow("Dirección") << "d" << IntList{1} << range(1, 6) << IntList{1} << 0 << "" << ask;
        QTest::newRow("Administración")
            << "d" << IntList{2} << depts + IntList{9, 10} << IntList{2} << 0 << "" << ask;
        QTest::newRow("Compra, venta y alquiler")
            << "d" << IntList{3} << depts + IntList{11, 14} << IntList{3} << 0 << "" << ask;
        // "Copia de seguridad" is a department with a code of its own: it sets 1 directly and
        // disables every section.
        QTest::newRow("Copia de seguridad")
            << "d" << IntList{4} << depts << IntList{4} << 1 << "Copia de seguridad"
            << "frmCopiaSeguridad";
        QTest::newRow("Copia de seguridad, administrator")
            << "a" << IntList{4} << IntList{2, 3, 4} << IntList{4} << 1 << "Copia de seguridad"
            << "frmCopiaSeguridad";
        QTest::newRow("Gestión de documentos")
            << "d" << IntList{1, 5} << range(1, 6) << IntList{1, 5} << 2 << "Gestión de Documentos"
            << "frmContratosPendientes";
        // Option 6 is a heading: it enables the sub-sections 7 and 8 but sets no code.
        QTest::newRow("Supervisión") << "d" << IntList{1, 6} << range(1, 8) << IntList{1, 6} << 0 << ""
                                     << ask;
        QTest::newRow("Estadísticas")
            << "d" << IntList{1, 6, 7} << range(1, 8) << IntList{1, 6, 7} << 3 << "Estadísticas"
            << "frmEstadisticas";
        QTest::newRow("Supervisión c/v/a") << "d" << IntList{1, 6, 8} << range(1, 8) << IntList{1, 6, 8} << 4
                                           << "Supervisión compra, venta y alquiler"
                                           << "frmClientesPendientes";
        // Clicking 5 while sub-section 8 is chosen clears 6 and 8 and disables 7 and 8 again, so
        // enabled falls back to 1..6, selected to {1, 5} and the code to 2.
        QTest::newRow("Gestión de documentos after a sub-section")
            << "d" << IntList{1, 6, 8, 5} << range(1, 6) << IntList{1, 5} << 2 << "Gestión de Documentos"
            << "frmContratosPendientes";
        // Clicking 6 after 5 clears the title and deselects 5, yet code 2 stays, so "&Aceptar"
        // still opens frmContratosPendientes.
        QTest::newRow("Supervisión after Gestión de documentos keeps the code")
            << "d" << IntList{1, 5, 6} << range(1, 8) << IntList{1, 6} << 2 << ""
            << "frmContratosPendientes";
        // Code 5 has no work window, so "&Aceptar" gives neither a window nor the message.
        QTest::newRow("Contabilidad")
            << "d" << IntList{2, 9} << depts + IntList{9, 10} << IntList{2, 9} << 5 << "Contabilidad"
            << "";
        QTest::newRow("Gestión de servicios") << "d" << IntList{2, 10} << depts + IntList{9, 10}
                                              << IntList{2, 10} << 6 << "Gestión de Servicios"
                                              << "frmPropiedadesPendientesServicio";
        QTest::newRow("Gestión clientes")
            << "d" << IntList{3, 11} << depts + IntList{11, 12, 13, 14} << IntList{3, 11} << 0 << "" << ask;
        QTest::newRow("Atención a clientes") << "d" << IntList{3, 11, 12} << depts + IntList{11, 12, 13, 14}
                                             << IntList{3, 11, 12} << 7 << "Atención a Clientes"
                                             << "FormAtencion_clientes";
        QTest::newRow("Gestión de contratos") << "d" << IntList{3, 11, 13} << depts + IntList{11, 12, 13, 14}
                                              << IntList{3, 11, 13} << 8 << "Gestión de Contratos"
                                              << "frmConsultaContratosModificados";
        // Choosing 14 after sub-section 13 deselects 11 and 13 and disables 12 and 13; the code
        // becomes 9.
        QTest::newRow("Gestión propiedades after a sub-section")
            << "d" << IntList{3, 11, 13, 14} << depts + IntList{11, 14} << IntList{3, 14} << 9
            << "Gestión de Propiedades"
            << "frmPropiedadesPendientesTasacion";
        QTest::newRow("Gestión propiedades") << "d" << IntList{3, 14} << depts + IntList{11, 14}
                                             << IntList{3, 14} << 9 << "Gestión de Propiedades"
                                             << "frmPropiedadesPendientesTasacion";
        // A department click resets the code to 0 and clears the title, even when a section under
        // another department was chosen before it.
        QTest::newRow("department after a section resets the code")
            << "d" << IntList{2, 10, 1} << range(1, 6) << IntList{1} << 0 << "" << ask;
        QTest::newRow("Copia de seguridad after a section")
            << "d" << IntList{1, 5, 4} << depts << IntList{4} << 1 << "Copia de seguridad"
            << "frmCopiaSeguridad";
        // Option 9 is disabled under "Dirección", so the click leaves selection and code as they
        // were.
        QTest::newRow("a disabled section cannot be chosen")
            << "d" << IntList{1, 9} << range(1, 6) << IntList{1} << 0 << "" << ask;
        // Clicking the selected department again keeps its section and code, unlike a click on a
        // different department.
        QTest::newRow("clicking the selected department again changes nothing")
            << "d" << IntList{1, 5, 1} << range(1, 6) << IntList{1, 5} << 2 << "Gestión de Documentos"
            << "frmContratosPendientes";
        QTest::newRow("Dirección disabled for the administrator")
            << "a" << IntList{1} << IntList{2, 3, 4} + range(9, 14) << IntList{} << 0 << "" << ask;
    }
    void sectionStates() {
        QFETCH(QString, clave);
        QFETCH(IntList, clicks);
        QFETCH(IntList, enabled);
        QFETCH(IntList, selected);
        QFETCH(int, seccion);
        QFETCH(QString, label1);
        QFETCH(QString, opens);
        login(clave);
        click(clicks);
        QCOMPARE(enabledOptions(), enabled);
        QCOMPARE(selectedOptions(), selected);
        // Converted to int so both sides of QCOMPARE have the column's type.
        QCOMPARE(int(menu().sectionCode), seccion);
        QCOMPARE(menu().ui().sectionTitle->text(), label1);
        QCOMPARE(pressAceptar(), opens);
        if (opens == QLatin1String("message")) {
            // The last message is the one this press added, since pressAceptar reported a new one.
            const Message &m = rt_->shownMessages().back();
            QCOMPARE(m.text, QStringLiteral("Elija alguna opción de la columna derecha"));
            QCOMPARE(m.icon, Icon::Information);
            QCOMPARE(m.title, rt_->title());
        }
        // "&Aceptar" changes nothing on the menu.
        QCOMPARE(int(menu().sectionCode), seccion);
        QCOMPARE(selectedOptions(), selected);
        QVERIFY(menu().isVisible());
        QVERIFY(!rt_->ended());
    }

    // A second "&Aceptar" on the same code brings the already loaded window forward instead of
    // loading it again.
    void aceptarTwiceOpensOnce() {
        login(QStringLiteral("d"));
        click({1, 5});
        QCOMPARE(pressAceptar(), QStringLiteral("frmContratosPendientes"));
        WorkWindow *w = work(QStringLiteral("frmContratosPendientes"));
        // The waits for activation make the later check meaningful: the menu must be active before
        // the second press, so that the window's return to the front is actually observed.
        QVERIFY(QTest::qWaitForWindowActive(w->window()));
        menu().window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(menu().window()));
        QCOMPARE(pressAceptar(), QStringLiteral("frmContratosPendientes"));
        QVERIFY(QTest::qWaitForWindowActive(w->window())); // brought to the front
        QCOMPARE(w->loads, 1);
        // Loaded but hidden: shown again as it was.
        w->hide();
        // Shown again without a second call to onLoad.
        QCOMPARE(pressAceptar(), QStringLiteral("frmContratosPendientes"));
        QCOMPARE(w->loads, 1);
        // Several work windows at once.
        click({6, 8});
        // Clicking 6 then 8 sets code 4; frmContratosPendientes is still visible, so whatOpened
        // reports both names in map order.
        QCOMPARE(pressAceptar(), QStringLiteral("frmClientesPendientes+frmContratosPendientes"));
    }

    // The first login in these rows is an administrator's, so only options the administrator can
    // reach are clicked.
    void seccionSurvivesNuevoUsuario_data() {
        QTest::addColumn<IntList>("clicks");
        QTest::addColumn<QString>("opens");
        QTest::newRow("Atención a clientes") << IntList{3, 11, 12} << "FormAtencion_clientes";
        QTest::newRow("Gestión de servicios") << IntList{2, 10} << "frmPropiedadesPendientesServicio";
        QTest::newRow("Contabilidad") << IntList{2, 9} << "";
        QTest::newRow("Copia de seguridad") << IntList{4} << "frmCopiaSeguridad";
        QTest::newRow("a department only") << IntList{1} << "message";
        QTest::newRow("nothing") << IntList{} << "message";
    }
    void seccionSurvivesNuevoUsuario() {
        QFETCH(IntList, clicks);
        QFETCH(QString, opens);
        login(QStringLiteral("a"));
        click(clicks);
        // Recorded before "Nuevo usuario" so it can be compared with the menu after the next
        // login.
        const int seccion = menu().sectionCode;
        // A work window open before stays open.
        work(QStringLiteral("frmClientesPendientes"))->show();
        userClick(menu().ui().newUserButton);
        // "Nuevo usuario" unloads the menu and goes back to the login, while an open work window
        // stays visible.
        QVERIFY(!menu().isLoaded());
        QVERIFY(forms_->user.isVisible());
        QVERIFY(work(QStringLiteral("frmClientesPendientes"))->isVisible());
        // Hidden here because whatOpened reports every visible work window; left shown, it would
        // be added to each row's expected result.
        work(QStringLiteral("frmClientesPendientes"))->hide();
        login(QStringLiteral("d"));
        // Design state again, but the code is the one chosen before.
        QCOMPARE(enabledOptions(), range(1, 14));
        QCOMPARE(selectedOptions(), IntList{});
        QCOMPARE(menu().ui().sectionTitle->text(), QString());
        QCOMPARE(int(menu().sectionCode), seccion);
        // The kept code alone decides the result: e.g. the "Atención a clientes" row opens
        // FormAtencion_clientes with no option selected.
        QCOMPARE(pressAceptar(), opens);
    }

    // A director's section code kept through "Nuevo usuario" opens none of the director's screens for an
    // administrator: "Aceptar" asks for a section; the code itself is kept for a director's next login.
    void directorsCodeOpensNothingForAnAdministrator_data() {
        QTest::addColumn<IntList>("clicks");
        QTest::newRow("Gestión de documentos") << IntList{1, 5};
        QTest::newRow("Estadísticas") << IntList{1, 6, 7};
        QTest::newRow("Supervisión c/v/a") << IntList{1, 6, 8};
    }
    void directorsCodeOpensNothingForAnAdministrator() {
        QFETCH(IntList, clicks);
        login(QStringLiteral("d"));
        click(clicks);
        // Every row here uses a section under "Dirección", which the administrator's menu
        // disables.
        const int seccion = menu().sectionCode;
        userClick(menu().ui().newUserButton);
        login(QStringLiteral("a"));
        // The code is kept but it leads nowhere for this level, so the message shows and no work
        // window appears.
        QCOMPARE(pressAceptar(), QStringLiteral("message")); // and no window
        QCOMPARE(int(menu().sectionCode), seccion);
    }

    // Each level's row: its code's name reads back, its settings key and caption are its own, the
    // menu leaves it the areas its row opens, and a section's window it opens is told its level.
    void everyLevelRowHolds_data() {
        QTest::addColumn<AccessLevel>("level");
        QTest::addColumn<QString>("code");
        QTest::addColumn<IntList>("clicks"); // a Common section, opened after the login
        QTest::newRow("directivo") << AccessLevel::Director << "d" << IntList{2, 10};
        QTest::newRow("administrador") << AccessLevel::Administrator << "a" << IntList{2, 10};
    }
    void everyLevelRowHolds() {
        QFETCH(AccessLevel, level);
        QFETCH(QString, code);
        QFETCH(IntList, clicks);
        // The row found for a level must describe that same level, and its name must map back to
        // it through levelNamed.
        const LevelRow &row = levelRow(level);
        QCOMPARE(row.level, level);
        QCOMPARE(levelNamed(QString::fromLatin1(row.name)), std::optional<AccessLevel>(level));
        // A level's settings key is "codes/" followed by its row's name.
        QCOMPARE(app::AccessCodes::key(level), QStringLiteral("codes/") + QLatin1String(row.name));
        // No other row shares this one's name or caption, so settings keys and captions cannot
        // collide.
        for (const LevelRow &other : accessLevels())
            if (other.level != level) {
                QVERIFY(QByteArray(other.name) != row.name);
                QVERIFY(QByteArray(other.caption) != row.caption);
            }
        // Each level tested may open the Common area, which is what lets clicks 2 then 10 open a
        // window for both.
        QVERIFY(mayOpen(level, MenuArea::Common));

        login(code);
        QCOMPARE(menu().level(), level);
        QCOMPARE(menu().ui().userLevel->text(), QString::fromUtf8(row.caption));
        // "Dirección" (1) and its sections (5 to 8) are the Direction area.
        const bool direction = mayOpen(level, MenuArea::Direction);
        // With Direction access all 14 options are enabled; without it option 1 and sections 5 to
        // 8 are disabled, leaving 2, 3, 4 and 9 to 14.
        QCOMPARE(enabledOptions(), direction ? range(1, 14) : range(2, 4, range(9, 14)));
        click(clicks);
        const QString opened = pressAceptar();
        QCOMPARE(opened, QStringLiteral("frmPropiedadesPendientesServicio"));
        // The window opened by "&Aceptar" reports the level of the user who opened it.
        QCOMPARE(work(opened)->openedAt(), std::optional<AccessLevel>(level));
    }

    // With a work window open the program rightly runs on when the login is closed by its close box;
    // the splash, which has no close box, goes with the login instead of staying stranded on screen.
    void splashGoesWithTheLogin() {
        login(QStringLiteral("d"));
        work(QStringLiteral("frmClientesPendientes"))->show();
        userClick(menu().ui().newUserButton);
        // After "Nuevo usuario" the splash is shown together with the login.
        QVERIFY(forms_->splash.isVisible());
        // Closes the login's window the way its close box would; login and splash must both
        // unload, while the visible work window keeps the runtime going.
        forms_->user.window()->close();
        QVERIFY(!forms_->user.isLoaded());
        QVERIFY(!forms_->splash.isLoaded());
        QVERIFY(!rt_->ended());
        QVERIFY(work(QStringLiteral("frmClientesPendientes"))->isVisible());
    }

    // "&Salir" ends the runtime and unloads the menu and the open work window, yet
    // WorkWindow::onUnload is never run.
    void salirEndsWithoutUnloadHandlers() {
        login(QStringLiteral("d"));
        click({3, 11, 12});
        QCOMPARE(pressAceptar(), QStringLiteral("FormAtencion_clientes"));
        userClick(menu().ui().exitButton);
        QVERIFY(rt_->ended());
        QVERIFY(!menu().isLoaded());
        WorkWindow *w = work(QStringLiteral("FormAtencion_clientes"));
        QVERIFY(!w->isLoaded());
        QCOMPARE(w->unloads, 0);
    }

    // The close box unloads the menu only; the program ends when no visible window is left (a hidden
    // work window does not keep an invisible program running).
    void closeBox_data() {
        // workWindow is "none", "visible" or "hidden"; ends is whether closing the menu must end
        // the runtime.
        QTest::addColumn<QString>("workWindow");
        QTest::addColumn<bool>("ends");
        QTest::newRow("no work window") << "none" << true;
        QTest::newRow("a work window open") << "visible" << false;
        QTest::newRow("a work window hidden") << "hidden" << true;
    }
    void closeBox() {
        QFETCH(QString, workWindow);
        QFETCH(bool, ends);
        login(QStringLiteral("d"));
        WorkWindow *w = work(QStringLiteral("FormAtencion_clientes"));
        // For "visible" and "hidden", option 12 chosen at once sets code 7, and "&Aceptar" shows
        // FormAtencion_clientes.
        if (workWindow != QLatin1String("none")) {
            click({12});
            pressAceptar();
        }
        if (workWindow == QLatin1String("hidden"))
            w->hide();
        // Closes the menu's window the way its close box would.
        menu().window()->close();
        QVERIFY(!menu().isLoaded());
        QCOMPARE(rt_->ended(), ends);
        // In every row the work window's onUnload does not run, whether or not the runtime ends.
        QCOMPARE(w->unloads, 0);
    }

    // Each row gives a control's object name, its parent's object name, its caption and its
    // rectangle in twips through rectTw. Rectangles are relative to the parent, so options are
    // placed within their frame; Frame3 and Frame4 sit inside Frame2 and hold the sub-sections 7-8
    // and 12-13.
    void menuControls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("rect");
        const QString win = QStringLiteral("FormPrincipal");
        QTest::newRow("Label3") << "Label3" << win << "Nivel de usuario:" << rectTw(480, 120, 2175, 255);
        QTest::newRow("Label2") << "Label2" << win << "" << rectTw(480, 360, 2175, 255);
        QTest::newRow("Frame1") << "Frame1" << win << "Departamentos" << rectTw(480, 840, 1695, 2655);
        QTest::newRow("Option1") << "Option1"
                                 << "Frame1"
                                 << "Dirección" << rectTw(240, 360, 1335, 375);
        QTest::newRow("Option2") << "Option2"
                                 << "Frame1"
                                 << "Administración" << rectTw(240, 960, 1335, 375);
        QTest::newRow("Option3") << "Option3"
                                 << "Frame1"
                                 << "Compra, venta y alquiler" << rectTw(240, 1440, 1335, 375);
        QTest::newRow("Option4") << "Option4"
                                 << "Frame1"
                                 << "Copia de seguridad" << rectTw(240, 2040, 1335, 375);
        QTest::newRow("Command4") << "Command4" << win << "&Nuevo usuario" << rectTw(1080, 4200, 975, 615);
        QTest::newRow("Command1") << "Command1" << win << "&Aceptar" << rectTw(240, 5040, 1095, 615);
        QTest::newRow("Command2") << "Command2" << win << "&Salir" << rectTw(1680, 5040, 1095, 615);
        QTest::newRow("Frame2") << "Frame2" << win << "Secciones" << rectTw(3120, 840, 2895, 4215);
        QTest::newRow("Option5") << "Option5"
                                 << "Frame2"
                                 << "Gestión de documentos" << rectTw(240, 360, 2415, 255);
        QTest::newRow("Option6") << "Option6"
                                 << "Frame2"
                                 << "Supervisión" << rectTw(240, 720, 2295, 255);
        QTest::newRow("Frame3") << "Frame3"
                                << "Frame2"
                                << "" << rectTw(480, 960, 2295, 855);
        QTest::newRow("Option7") << "Option7"
                                 << "Frame3"
                                 << "Estadísticas" << rectTw(240, 180, 1935, 255);
        QTest::newRow("Option8") << "Option8"
                                 << "Frame3"
                                 << "Supervisión c/v/a" << rectTw(240, 480, 1935, 255);
        QTest::newRow("Option9") << "Option9"
                                 << "Frame2"
                                 << "Contabilidad" << rectTw(240, 1920, 2535, 255);
        QTest::newRow("Option10") << "Option10"
                                  << "Frame2"
                                  << "Gestión de servicios" << rectTw(240, 2280, 2535, 255);
        QTest::newRow("Option11") << "Option11"
                                  << "Frame2"
                                  << "Gestión clientes" << rectTw(240, 2640, 2535, 255);
        QTest::newRow("Frame4") << "Frame4"
                                << "Frame2"
                                << "" << rectTw(480, 2880, 2295, 855);
        QTest::newRow("Option12") << "Option12"
                                  << "Frame4"
                                  << "Atención a clientes" << rectTw(240, 120, 1935, 255);
        QTest::newRow("Option13") << "Option13"
                                  << "Frame4"
                                  << "Gestión de contratos" << rectTw(240, 480, 1935, 255);
        QTest::newRow("Option14") << "Option14"
                                  << "Frame2"
                                  << "Gestión propiedades" << rectTw(240, 3840, 2535, 255);
        QTest::newRow("Label1") << "Label1" << win << "" << rectTw(3120, 5280, 2895, 255);
    }
    void menuControls() {
        QFETCH(QString, name);
        QFETCH(QString, container);
        QFETCH(QString, caption);
        QFETCH(QRect, rect);
        // Found by object name anywhere below the window; the parent check then pins down which
        // frame holds it.
        QWidget *w = menu().window()->findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), container);
        QCOMPARE(w->geometry(), rect);
        // A QPushButton is also a QAbstractButton, so buttons get both the caption check and the
        // default check.
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            QCOMPARE(b->text(), caption);
        if (auto *l = qobject_cast<QLabel *>(w))
            QCOMPARE(l->text(), caption);
        if (auto *f = qobject_cast<QGroupBox *>(w))
            QCOMPARE(f->title(), caption);
        // No push button may be default or auto-default; Enter is expected to press only the
        // focused button, as enterOnTheFocus checks.
        if (auto *b = qobject_cast<QPushButton *>(w))
            QVERIFY(!b->isDefault() && !b->autoDefault());
    }

    void menuWindow() {
        QWidget *w = menu().window();
        QCOMPARE(w->windowTitle(), QStringLiteral("Menú principal"));
        QCOMPARE(w->geometry(), rectTw(1185, 1245, 6510, 5880));
        const Qt::WindowFlags f = w->windowFlags();
        QVERIFY(!(f & Qt::CustomizeWindowHint)); // the standard title bar: minimise, maximise, close
        // Sizable means the window can both shrink below and grow beyond its designed width.
        QVERIFY(w->minimumSize().width() < w->width() && w->maximumSize().width() > w->width()); // sizable
        // Seventeen steps from Option1 walk the designed order: the departments, then the three
        // buttons, then the sections and sub-sections.
        QCOMPARE(testsupport::tabChain(menu().ui().option[1], 17),
                 (QStringList{"Option1", "Option2", "Option3", "Option4", "Command4", "Command1", "Command2",
                              "Option5", "Option6", "Option7", "Option8", "Option9", "Option10", "Option11",
                              "Option12", "Option13", "Option14"}));
    }

    // The arrows in an option group do what clicking the option they reach does; the focus goes with them.
    void arrowKeysAsClicks_data() {
        // keys are pressed after clicks; asClicks is a click sequence that must leave the same
        // focus, selection, code and title.
        QTest::addColumn<QString>("clave");
        QTest::addColumn<IntList>("clicks");
        QTest::addColumn<IntList>("keys");
        QTest::addColumn<IntList>("asClicks");
        QTest::newRow("Down from Dirección") << "d" << IntList{1} << IntList{Qt::Key_Down} << IntList{1, 2};
        // Up from the first department wraps round to the last one.
        QTest::newRow("Up round to Copia de seguridad")
            << "d" << IntList{1} << IntList{Qt::Key_Up} << IntList{1, 4};
        // Up from 2 skips the administrator's disabled option 1 and wraps round to 4.
        QTest::newRow("Dirección skipped for the administrator")
            << "a" << IntList{2} << IntList{Qt::Key_Up} << IntList{2, 4};
        QTest::newRow("disabled sections skipped")
            << "d" << IntList{3, 11} << IntList{Qt::Key_Down} << IntList{3, 11, 14};
        // Under "Administración" only 9 and 10 of Frame2's options are enabled, so two Downs from
        // 9 go to 10 and then back round to 9.
        QTest::newRow("round the enabled sections")
            << "d" << IntList{2, 9} << IntList{Qt::Key_Down, Qt::Key_Down} << IntList{2, 9, 10, 9};
        QTest::newRow("sections at the first display")
            << "d" << IntList{5} << IntList{Qt::Key_Down} << IntList{5, 6};
        // Right moves within the sub-section group from 7 to 8 and chooses it.
        QTest::newRow("sub-section") << "d" << IntList{1, 6, 7} << IntList{Qt::Key_Right}
                                     << IntList{1, 6, 7, 8};
    }
    void arrowKeysAsClicks() {
        QFETCH(QString, clave);
        QFETCH(IntList, clicks);
        QFETCH(IntList, keys);
        QFETCH(IntList, asClicks);
        login(clave);
        // Key clicks go to the focused widget of the active window, so the test waits for
        // activation first.
        QVERIFY(QTest::qWaitForWindowActive(menu().window()));
        click(clicks);
        for (int key : keys)
            QTest::keyClick(menu().window()->focusWidget(), Qt::Key(key));
        // The focus ends on the option the last equivalent click names.
        QCOMPARE(menu().window()->focusWidget(), menu().ui().option[asClicks.last()]);
        const IntList enabled = enabledOptions(), selected = selectedOptions();
        const int seccion = menu().sectionCode;
        const QString label1 = menu().ui().sectionTitle->text();

        // The key run's results are kept; the clicks are then replayed on a menu reloaded through
        // "Nuevo usuario" and a new login.
        userClick(menu().ui().newUserButton); // a fresh menu, chosen by clicks alone
        login(clave);
        // The code survives "Nuevo usuario", so it is zeroed to keep the key run's code from
        // carrying into the replay.
        menu().sectionCode = 0;
        click(asClicks);
        QCOMPARE(enabled, enabledOptions());
        QCOMPARE(selected, selectedOptions());
        QCOMPARE(seccion, int(menu().sectionCode));
        QCOMPARE(label1, menu().ui().sectionTitle->text());
    }

    // Each option group is one tab stop; the groups keep the designed order of their options.
    void tabStopsPerGroup_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<IntList>("clicks");
        QTest::addColumn<QStringList>("stops"); // after each Tab, round to where the focus was
        // On the director's first display the focus starts on Option1; Tab visits the three
        // buttons, then one stop per option group (Option5 for Frame2, Option7 for Frame3,
        // Option12 for Frame4), and returns to Option1.
        QTest::newRow("first display")
            << "d" << IntList{}
            << QStringList{"Command4", "Command1", "Command2", "Option5", "Option7", "Option12", "Option1"};
        // For the administrator, Option5 is disabled, so Frame2 stops at Option9; Frame3 gets no
        // stop at all, and the focus starts on Option2 because Option1 is disabled.
        QTest::newRow("first display, administrator")
            << "a" << IntList{}
            << QStringList{"Command4", "Command1", "Command2", "Option9", "Option12", "Option2"};
        // A group's stop is its selected option, here Option9 rather than Option5.
        QTest::newRow("a section chosen at once")
            << "d" << IntList{9}
            << QStringList{"Option7", "Option12", "Option1", "Command4", "Command1", "Command2", "Option9"};
        QTest::newRow("Dirección") << "d" << IntList{1}
                                   << QStringList{"Command4", "Command1", "Command2", "Option5", "Option1"};
        QTest::newRow("Atención a clientes")
            << "d" << IntList{3, 11, 12}
            << QStringList{"Option3", "Command4", "Command1", "Command2", "Option11", "Option12"};
    }
    void tabStopsPerGroup() {
        QFETCH(QString, clave);
        QFETCH(IntList, clicks);
        QFETCH(QStringList, stops);
        login(clave);
        QVERIFY(QTest::qWaitForWindowActive(menu().window()));
        click(clicks);
        QWidget *w = menu().window();
        const IntList selected = selectedOptions();
        const int seccion = menu().sectionCode;
        // The last stop is where the focus stands before any Tab, so stops.size() presses make a
        // full round back to it.
        QCOMPARE(w->focusWidget()->objectName(), stops.last());
        QCOMPARE(testsupport::tabPresses(w, int(stops.size())), stops);
        // The backward walk lists the stops in reverse without the starting one, e.g. Option12
        // first on the first display; the true argument makes tabPresses move that way, as the
        // expected list requires.
        const QStringList back(stops.rbegin() + 1, stops.rend());
        QCOMPARE(testsupport::tabPresses(w, int(back.size()), true), back);
        QCOMPARE(selectedOptions(), selected); // moving the focus chooses nothing
        QCOMPARE(int(menu().sectionCode), seccion);
    }

    // Enter presses the focused button: "&Aceptar" then acts on the code; on an option it does nothing.
    void enterOnTheFocus_data() {
        QTest::addColumn<IntList>("clicks");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("opens");
        QTest::newRow("Aceptar, nothing chosen") << IntList{} << "Command1"
                                                 << "message";
        QTest::newRow("Aceptar, Atención a clientes") << IntList{3, 11, 12} << "Command1"
                                                      << "FormAtencion_clientes";
        // Enter on the chosen option opens nothing and shows no message.
        QTest::newRow("the chosen option") << IntList{3, 11, 12} << "Option12"
                                           << "";
    }
    void enterOnTheFocus() {
        QFETCH(IntList, clicks);
        QFETCH(QString, focus);
        QFETCH(QString, opens);
        login(QStringLiteral("d"));
        QVERIFY(QTest::qWaitForWindowActive(menu().window()));
        click(clicks);
        // Command1 is "&Aceptar", as menuControls places it.
        QWidget *target = menu().window()->findChild<QWidget *>(focus);
        target->setFocus();
        QCOMPARE(whatOpened([target] { QTest::keyClick(target, Qt::Key_Return); }), opens);
        QVERIFY(menu().isVisible());
    }

    // In the login's boxes Enter does nothing; on its focused "&Aceptar" it logs in.
    void enterInTheLogin() {
        // Waits so the key clicks reach a window that holds the focus.
        QVERIFY(QTest::qWaitForWindowActive(forms_->user.window()));
        QTest::keyClicks(forms_->user.ui().password, QStringLiteral("d"));
        // Return in the password box and in the user box must neither log in nor show a message.
        QTest::keyClick(forms_->user.ui().password, Qt::Key_Return);
        QTest::keyClick(forms_->user.ui().user, Qt::Key_Return);
        QVERIFY(!menu().isVisible());
        QVERIFY(forms_->user.isVisible());
        QVERIFY(rt_->shownMessages().empty());
        forms_->user.ui().acceptButton->setFocus();
        QTest::keyClick(forms_->user.ui().acceptButton, Qt::Key_Return);
        QVERIFY(menu().isVisible());
    }

    void accessKeysOnMenu() {
        login(QStringLiteral("d"));
        QVERIFY(QTest::qWaitForWindowActive(menu().window()));
        // Alt with the underlined letter presses the button; QTRY_COMPARE polls until the message
        // count is reached or times out, in case the shortcut is handled after further event
        // processing.
        QTest::keyClick(menu().window(), Qt::Key_A, Qt::AltModifier); // "&Aceptar" with nothing chosen
        QTRY_COMPARE(rt_->shownMessages().size(), size_t(1));
        QTest::keyClick(menu().window(), Qt::Key_N, Qt::AltModifier); // "&Nuevo usuario"
        QTRY_VERIFY(!menu().isLoaded());
        QVERIFY(forms_->user.isVisible());
    }
};

// Creates the QApplication and runs TestMenu's slots; the moc include below supplies the Q_OBJECT
// code for a class defined in this .cpp file.
QTEST_MAIN(TestMenu)
#include "test_menu.moc"
