/*
 * Builds the main menu window and turns clicks on its option buttons into a section code kept in
 * seccion; "&Aceptar" then opens the work window for that code. Department options 1–4 reset every
 * section option through Desactivar and enable their own. The group options 6 and 11 enable
 * sub-options and keep the current code. Section options set the boxed title and the code.
 * setAdministratorLevel has to run after each login, before the menu is used, because
 * Command1_Click reads the flag it stores. "&Salir" ends the runtime, and "&Nuevo usuario" unloads
 * the menu and shows the login window held by reference.
 */
#include "app/form_principal.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "app/form_user.h"
#include "toolkit/controls.h"
#include "toolkit/option_button.h"
#include "toolkit/runtime.h"

namespace app {

using namespace toolkit;

// The login window is held by reference and must outlive this form; Command4_Click shows it again.
FormPrincipal::FormPrincipal(Runtime &runtime, FormUser &user) : Form(runtime, QStringLiteral("FormPrincipal")), user_(user) {}

// Codes 0, 1, 3 and 5 fall to default and give an empty string, which Command1_Click treats as a
// choice with no window. For example, code 7 (Atención a clientes) gives "FormAtencion_clientes".
QString FormPrincipal::sectionWindowName(int code) {
    switch (code) {
    case 2: return QStringLiteral("frmContratosPendientes");
    case 4: return QStringLiteral("frmClientesPendientes");
    case 6: return QStringLiteral("frmPropiedadesPendientesServicio");
    case 7: return QStringLiteral("FormAtencion_clientes");
    case 8: return QStringLiteral("frmConsultaContratosModificados");
    case 9: return QStringLiteral("frmPropiedadesPendientesTasacion");
    default: return {};
    }
}

// Runs on each load of the window; the pointers stored here are reset by controlsDestroyed. Every
// option_ slot from 1 to 14 is filled exactly once: 1–4 from departments, 5, 6, 9, 10, 11 and 14
// from sections, and 7, 8, 12 and 13 by the four direct calls.
void FormPrincipal::createControls(QWidget *w) {
    designWindow(w, QStringLiteral("Menú principal"), rectTw(1185, 1245, 6510, 5880), Border::Sizable);

    QLabel *label3 = label(w, QStringLiteral("Nivel de usuario:"), rectTw(480, 120, 2175, 255));
    label2_ = label(w, QString(), rectTw(480, 360, 2175, 255));
    setBoxed(label2_);
    QGroupBox *frame1 = frame(w, QStringLiteral("Departamentos"), rectTw(480, 840, 1695, 2655));
    struct Design {
        int index;
        const char *caption;
        int left, top, width, height;
    };
    // index is the option's number and its slot in option_; the four numbers are the rectangle
    // inside the parent frame.
    const Design departments[] = {{1, "Dirección", 240, 360, 1335, 375},
                                  {2, "Administración", 240, 960, 1335, 375},
                                  {3, "Compra, venta y alquiler", 240, 1440, 1335, 375},
                                  {4, "Copia de seguridad", 240, 2040, 1335, 375}};
    for (const Design &d : departments)
        option_[size_t(d.index)] = optionButton(frame1, QString::fromUtf8(d.caption), rectTw(d.left, d.top, d.width, d.height));
    command4_ = commandButton(w, QStringLiteral("&Nuevo usuario"), rectTw(1080, 4200, 975, 615));
    command1_ = commandButton(w, QStringLiteral("&Aceptar"), rectTw(240, 5040, 1095, 615));
    command2_ = commandButton(w, QStringLiteral("&Salir"), rectTw(1680, 5040, 1095, 615));

    QGroupBox *frame2 = frame(w, QStringLiteral("Secciones"), rectTw(3120, 840, 2895, 4215));
    // These two frames sit inside "Secciones" and hold the sub-options 7–8 and 12–13, which become
    // selectable only through the groups 6 and 11.
    QGroupBox *frame3 = frame(frame2, QString(), rectTw(480, 960, 2295, 855));
    QGroupBox *frame4 = frame(frame2, QString(), rectTw(480, 2880, 2295, 855));
    const Design sections[] = {{5, "Gestión de documentos", 240, 360, 2415, 255},
                               {6, "Supervisión", 240, 720, 2295, 255},
                               {9, "Contabilidad", 240, 1920, 2535, 255},
                               {10, "Gestión de servicios", 240, 2280, 2535, 255},
                               {11, "Gestión clientes", 240, 2640, 2535, 255},
                               {14, "Gestión propiedades", 240, 3840, 2535, 255}};
    for (const Design &d : sections)
        option_[size_t(d.index)] = optionButton(frame2, QString::fromUtf8(d.caption), rectTw(d.left, d.top, d.width, d.height));
    option_[7] = optionButton(frame3, QStringLiteral("Estadísticas"), rectTw(240, 180, 1935, 255));
    option_[8] = optionButton(frame3, QStringLiteral("Supervisión c/v/a"), rectTw(240, 480, 1935, 255));
    option_[12] = optionButton(frame4, QStringLiteral("Atención a clientes"), rectTw(240, 120, 1935, 255));
    option_[13] = optionButton(frame4, QStringLiteral("Gestión de contratos"), rectTw(240, 480, 1935, 255));
    label1_ = label(w, QString(), rectTw(3120, 5280, 2895, 255));
    setBoxed(label1_);

    label3->setObjectName(QStringLiteral("Label3"));
    label2_->setObjectName(QStringLiteral("Label2"));
    label1_->setObjectName(QStringLiteral("Label1"));
    frame1->setObjectName(QStringLiteral("Frame1"));
    frame2->setObjectName(QStringLiteral("Frame2"));
    frame3->setObjectName(QStringLiteral("Frame3"));
    frame4->setObjectName(QStringLiteral("Frame4"));
    command1_->setObjectName(QStringLiteral("Command1"));
    command2_->setObjectName(QStringLiteral("Command2"));
    command4_->setObjectName(QStringLiteral("Command4"));
    // This loop runs after both tables and the four direct calls, so none of the 14 slots is null
    // when it is reached.
    for (int i = 1; i <= 14; ++i) option_[size_t(i)]->setObjectName(QStringLiteral("Option%1").arg(i));

    // The order is the departments, then the three buttons, then the sections and sub-options 5 to
    // 14 in number order.
    setTabOrder({option_[1], option_[2], option_[3], option_[4], command4_, command1_, command2_, option_[5],
                 option_[6], option_[7], option_[8], option_[9], option_[10], option_[11], option_[12], option_[13],
                 option_[14]});

    // Options 7, 8, 9, 10, 12 and 13 set their title and code straight from their lambdas; the
    // others have handlers of their own.
    on(option_[1], &OptionButton::clickedByUser, [this] { Option1_Click(); });
    on(option_[2], &OptionButton::clickedByUser, [this] { Option2_Click(); });
    on(option_[3], &OptionButton::clickedByUser, [this] { Option3_Click(); });
    on(option_[4], &OptionButton::clickedByUser, [this] { Option4_Click(); });
    on(option_[5], &OptionButton::clickedByUser, [this] { Option5_Click(); });
    on(option_[6], &OptionButton::clickedByUser, [this] { Option6_Click(); });
    on(option_[7], &OptionButton::clickedByUser, [this] { chooseSection(QStringLiteral("Estadísticas"), 3); });
    on(option_[8], &OptionButton::clickedByUser,
       [this] { chooseSection(QStringLiteral("Supervisión compra, venta y alquiler"), 4); });
    on(option_[9], &OptionButton::clickedByUser, [this] { chooseSection(QStringLiteral("Contabilidad"), 5); });
    on(option_[10], &OptionButton::clickedByUser, [this] { chooseSection(QStringLiteral("Gestión de Servicios"), 6); });
    on(option_[11], &OptionButton::clickedByUser, [this] { Option11_Click(); });
    on(option_[12], &OptionButton::clickedByUser, [this] { chooseSection(QStringLiteral("Atención a Clientes"), 7); });
    on(option_[13], &OptionButton::clickedByUser, [this] { chooseSection(QStringLiteral("Gestión de Contratos"), 8); });
    on(option_[14], &OptionButton::clickedByUser, [this] { Option14_Click(); });
    on(command1_, &QPushButton::clicked, [this] { Command1_Click(); });
    on(command2_, &QPushButton::clicked, [this] { Command2_Click(); });
    on(command4_, &QPushButton::clicked, [this] { Command4_Click(); });
}

// Disables and unchecks options 5 to 14, which are all the sections and sub-options, and empties
// the title; departments 1–4 keep their state.
void FormPrincipal::Desactivar() {
    for (int i = 5; i <= 14; ++i) Option(i)->setEnabled(false);
    for (int i = 5; i <= 14; ++i) Option(i)->setValue(false);
    Label1()->setText(QString());
}

// After the reset only "Gestión de documentos" (5) and "Supervisión" (6) can be chosen. The code
// goes back to 0, so "&Aceptar" asks for a right-hand choice.
void FormPrincipal::Option1_Click() {
    Desactivar();
    Option(5)->setEnabled(true);
    Option(6)->setEnabled(true);
    seccion = 0;
}

void FormPrincipal::Option2_Click() {
    Desactivar();
    Option(9)->setEnabled(true);
    Option(10)->setEnabled(true);
    seccion = 0;
}

void FormPrincipal::Option3_Click() {
    Desactivar();
    Option(11)->setEnabled(true);
    Option(14)->setEnabled(true);
    seccion = 0;
}

// "Copia de seguridad" has no sections and sets code 1 directly. That code passes the check in
// Command1_Click but maps to no window, so "&Aceptar" then does nothing.
void FormPrincipal::Option4_Click() {
    Desactivar();
    Label1()->setText(QStringLiteral("Copia de seguridad"));
    seccion = 1;
}

// Unchecks and disables the Supervisión sub-options before choosing code 2, so no tick on 7 or 8
// stays beside this choice.
void FormPrincipal::Option5_Click() {
    Option(7)->setValue(false);
    Option(8)->setValue(false);
    Option(7)->setEnabled(false);
    Option(8)->setEnabled(false);
    chooseSection(QStringLiteral("Gestión de Documentos"), 2);
}

// A group, not a section: it clears the title and enables 7 and 8 but leaves seccion unchanged.
// For example, seccion stays 2 after "Gestión de documentos" until 7 or 8 is chosen.
void FormPrincipal::Option6_Click() {
    Label1()->setText(QString());
    Option(7)->setEnabled(true);
    Option(8)->setEnabled(true);
}

void FormPrincipal::Option11_Click() {
    Label1()->setText(QString());
    Option(12)->setEnabled(true);
    Option(13)->setEnabled(true);
}

// Mirrors Option5_Click for the client sub-options 12 and 13, then chooses code 9.
void FormPrincipal::Option14_Click() {
    Option(12)->setEnabled(false);
    Option(13)->setEnabled(false);
    Option(12)->setValue(false);
    Option(13)->setValue(false);
    chooseSection(QStringLiteral("Gestión de Propiedades"), 9);
}

void FormPrincipal::chooseSection(const QString &title, std::uint8_t code) {
    Label1()->setText(title);
    seccion = code;
}

// Stores the flag for Command1_Click. For an administrator it also disables "Dirección" and its
// options 5–8. A false argument only clears the flag and enables nothing.
void FormPrincipal::setAdministratorLevel(bool administrator) {
    administratorLevel_ = administrator;
    if (!administrator) return;
    for (int i : {1, 5, 6, 7, 8}) Option(i)->setEnabled(false);
}

// Refuses when no section is chosen, or when an administrator holds code 2, 3 or 4. For example,
// an administrator with seccion 3 gets the message, while seccion 7 opens "FormAtencion_clientes".
void FormPrincipal::Command1_Click() {
    if (seccion == 0 || (administratorLevel_ && directorsSection())) {
        showMessage(QStringLiteral("Elija alguna opción de la columna derecha"), Icon::Information);
        return;
    }
    const QString name = sectionWindowName(seccion);
    if (name.isEmpty()) return;  // 1, 3, 5: valid choices with no window
    // When the runtime knows no window of that name, form returns null here and nothing opens.
    if (Form *target = runtime().form(name)) target->show();
}

void FormPrincipal::Command2_Click() {
    unload();
    runtime().end();
}

// The menu unloads so only the login window is left; seccion and the administrator flag keep their
// values.
void FormPrincipal::Command4_Click() {
    unload();
    user_.show();
}

// Nulls every stored control pointer once the controls are gone, so none is left pointing at a
// destroyed widget.
void FormPrincipal::controlsDestroyed() {
    option_.fill(nullptr);
    label1_ = label2_ = nullptr;
    command1_ = command2_ = command4_ = nullptr;
}

}  // namespace app
