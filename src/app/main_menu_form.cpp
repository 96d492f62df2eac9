#include "app/main_menu_form.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <initializer_list>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/option_button.h"
#include "toolkit/runtime.h"

namespace app {

using namespace toolkit;

namespace {

enum class Frame { Departments, Sections, Direction, Clients };

// What choosing an option does:
//   Department: clears every section, enables its own, and sets the section code (and title) it has.
//   Group:      clears the title and enables its sub-sections; the code stays.
//   Section:    clears the sub-sections it names and chooses its title and code.
enum class Kind { Department, Group, Section };

struct MenuEntry {
    int option; // the option's number: its objectName is "Option<number>"
    const char *caption;
    Frame frame;
    int left, top, width, height; // twips inside the frame
    Kind kind;
    std::initializer_list<int> enables; // Department, Group
    std::initializer_list<int> clears;  // Section: sub-sections cleared and disabled
    const char *title;                  // shown in the section box; nullptr: empty
    int code;                           // -1: the code stays
    const char *window;                 // the window "&Aceptar" opens for the code; nullptr: none
    bool directorsOnly;                 // disabled for the administrator level
};

// The tab order follows this table, the buttons coming after the departments.
const MenuEntry kMenu[] = {
    {1,
     "Dirección",
     Frame::Departments,
     240,
     360,
     1335,
     375,
     Kind::Department,
     {5, 6},
     {},
     nullptr,
     0,
     nullptr,
     true},
    {2,
     "Administración",
     Frame::Departments,
     240,
     960,
     1335,
     375,
     Kind::Department,
     {9, 10},
     {},
     nullptr,
     0,
     nullptr,
     false},
    {3,
     "Compra, venta y alquiler",
     Frame::Departments,
     240,
     1440,
     1335,
     375,
     Kind::Department,
     {11, 14},
     {},
     nullptr,
     0,
     nullptr,
     false},
    {4,
     "Copia de seguridad",
     Frame::Departments,
     240,
     2040,
     1335,
     375,
     Kind::Department,
     {},
     {},
     "Copia de seguridad",
     1,
     nullptr,
     false},
    {5,
     "Gestión de documentos",
     Frame::Sections,
     240,
     360,
     2415,
     255,
     Kind::Section,
     {},
     {7, 8},
     "Gestión de Documentos",
     2,
     "frmContratosPendientes",
     true},
    {6,
     "Supervisión",
     Frame::Sections,
     240,
     720,
     2295,
     255,
     Kind::Group,
     {7, 8},
     {},
     nullptr,
     -1,
     nullptr,
     true},
    {7,
     "Estadísticas",
     Frame::Direction,
     240,
     180,
     1935,
     255,
     Kind::Section,
     {},
     {},
     "Estadísticas",
     3,
     nullptr,
     true},
    {8,
     "Supervisión c/v/a",
     Frame::Direction,
     240,
     480,
     1935,
     255,
     Kind::Section,
     {},
     {},
     "Supervisión compra, venta y alquiler",
     4,
     "frmClientesPendientes",
     true},
    {9,
     "Contabilidad",
     Frame::Sections,
     240,
     1920,
     2535,
     255,
     Kind::Section,
     {},
     {},
     "Contabilidad",
     5,
     nullptr,
     false},
    {10,
     "Gestión de servicios",
     Frame::Sections,
     240,
     2280,
     2535,
     255,
     Kind::Section,
     {},
     {},
     "Gestión de Servicios",
     6,
     "frmPropiedadesPendientesServicio",
     false},
    {11,
     "Gestión clientes",
     Frame::Sections,
     240,
     2640,
     2535,
     255,
     Kind::Group,
     {12, 13},
     {},
     nullptr,
     -1,
     nullptr,
     false},
    {12,
     "Atención a clientes",
     Frame::Clients,
     240,
     120,
     1935,
     255,
     Kind::Section,
     {},
     {},
     "Atención a Clientes",
     7,
     "FormAtencion_clientes",
     false},
    {13,
     "Gestión de contratos",
     Frame::Clients,
     240,
     480,
     1935,
     255,
     Kind::Section,
     {},
     {},
     "Gestión de Contratos",
     8,
     "frmConsultaContratosModificados",
     false},
    {14,
     "Gestión propiedades",
     Frame::Sections,
     240,
     3840,
     2535,
     255,
     Kind::Section,
     {},
     {12, 13},
     "Gestión de Propiedades",
     9,
     "frmPropiedadesPendientesTasacion",
     false},
};
constexpr int kFirstSection = 5;
constexpr int kLastOption = 14;

const MenuEntry &entry(int option) {
    return kMenu[option - 1];
}

const MenuEntry *entryWithCode(int code) {
    for (const MenuEntry &e : kMenu)
        if (e.kind != Kind::Group && e.code == code)
            return &e;
    return nullptr;
}

} // namespace

MainMenuForm::MainMenuForm(Runtime &runtime) : FormOf(runtime, QStringLiteral("FormPrincipal")) {}

QString MainMenuForm::sectionWindowName(int code) {
    const MenuEntry *e = entryWithCode(code);
    return e && e->window ? QString::fromLatin1(e->window) : QString();
}

std::unique_ptr<MainMenuControls> MainMenuForm::createUi(QWidget *w) {
    designWindow(w, QStringLiteral("Menú principal"), rectTw(1185, 1245, 6510, 5880), Border::Sizable);
    auto ui = std::make_unique<MainMenuControls>();

    QLabel *levelCaption = label(w, QStringLiteral("Nivel de usuario:"), rectTw(480, 120, 2175, 255));
    ui->userLevel = label(w, QString(), rectTw(480, 360, 2175, 255));
    setBoxed(ui->userLevel);
    QGroupBox *departments = frame(w, QStringLiteral("Departamentos"), rectTw(480, 840, 1695, 2655));
    ui->newUserButton = commandButton(w, QStringLiteral("&Nuevo usuario"), rectTw(1080, 4200, 975, 615));
    ui->acceptButton = commandButton(w, QStringLiteral("&Aceptar"), rectTw(240, 5040, 1095, 615));
    ui->exitButton = commandButton(w, QStringLiteral("&Salir"), rectTw(1680, 5040, 1095, 615));
    QGroupBox *sections = frame(w, QStringLiteral("Secciones"), rectTw(3120, 840, 2895, 4215));
    QGroupBox *direction = frame(sections, QString(), rectTw(480, 960, 2295, 855));
    QGroupBox *clients = frame(sections, QString(), rectTw(480, 2880, 2295, 855));
    ui->sectionTitle = label(w, QString(), rectTw(3120, 5280, 2895, 255));
    setBoxed(ui->sectionTitle);

    QWidget *const frames[] = {departments, sections, direction, clients};
    for (const MenuEntry &e : kMenu) {
        OptionButton *option = optionButton(frames[int(e.frame)], QString::fromUtf8(e.caption),
                                            rectTw(e.left, e.top, e.width, e.height));
        option->setObjectName(QStringLiteral("Option%1").arg(e.option));
        ui->option[size_t(e.option)] = option;
        on(option, &OptionButton::clickedByUser, [this, number = e.option] { choose(number); });
    }

    levelCaption->setObjectName(QStringLiteral("Label3"));
    ui->userLevel->setObjectName(QStringLiteral("Label2"));
    ui->sectionTitle->setObjectName(QStringLiteral("Label1"));
    departments->setObjectName(QStringLiteral("Frame1"));
    sections->setObjectName(QStringLiteral("Frame2"));
    direction->setObjectName(QStringLiteral("Frame3"));
    clients->setObjectName(QStringLiteral("Frame4"));
    ui->acceptButton->setObjectName(QStringLiteral("Command1"));
    ui->exitButton->setObjectName(QStringLiteral("Command2"));
    ui->newUserButton->setObjectName(QStringLiteral("Command4"));

    const auto &o = ui->option;
    setTabOrder({o[1], o[2], o[3], o[4], ui->newUserButton, ui->acceptButton, ui->exitButton, o[5], o[6],
                 o[7], o[8], o[9], o[10], o[11], o[12], o[13], o[14]});

    on(ui->acceptButton, &QPushButton::clicked, [this] { openSection(); });
    on(ui->exitButton, &QPushButton::clicked, [this] { exitProgram(); });
    on(ui->newUserButton, &QPushButton::clicked, [this] {
        unload();
        emit newLoginRequested();
    });
    return ui;
}

void MainMenuForm::clearSections() {
    for (int i = kFirstSection; i <= kLastOption; ++i)
        ui().option[size_t(i)]->setEnabled(false);
    for (int i = kFirstSection; i <= kLastOption; ++i)
        ui().option[size_t(i)]->setValue(false);
    ui().sectionTitle->setText(QString());
}

void MainMenuForm::choose(int option) {
    const MenuEntry &e = entry(option);
    MainMenuControls &controls = ui();
    if (e.kind == Kind::Department)
        clearSections();
    for (int cleared : e.clears) {
        controls.option[size_t(cleared)]->setValue(false);
        controls.option[size_t(cleared)]->setEnabled(false);
    }
    for (int enabled : e.enables)
        controls.option[size_t(enabled)]->setEnabled(true);
    if (e.kind != Kind::Department || e.title)
        controls.sectionTitle->setText(e.title ? QString::fromUtf8(e.title) : QString());
    if (e.code >= 0)
        sectionCode = static_cast<std::uint8_t>(e.code);
}

void MainMenuForm::setUser(const QString &level, bool administrator) {
    administratorLevel_ = administrator;
    if (administrator)
        for (const MenuEntry &e : kMenu)
            if (e.directorsOnly)
                ui().option[size_t(e.option)]->setEnabled(false);
    ui().userLevel->setText(level);
}

void MainMenuForm::openSection() {
    const MenuEntry *chosen = entryWithCode(sectionCode);
    if (sectionCode == 0 || (administratorLevel_ && chosen && chosen->directorsOnly)) {
        showMessage(QStringLiteral("Elija alguna opción de la columna derecha"), Icon::Information);
        return;
    }
    if (!chosen || !chosen->window)
        return; // a valid choice with no window
    if (Form *target = runtime().form(QString::fromLatin1(chosen->window)))
        target->show();
}

void MainMenuForm::exitProgram() {
    unload();
    runtime().end();
}

} // namespace app
