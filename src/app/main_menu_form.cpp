/*
 * Drives the main menu from the kMenu table. Each row places an option in a frame and says what
 * choosing it enables, clears, titles and codes, which window "&Aceptar" opens for that code, and
 * which area a level may be refused. createUi builds every option from the table and sends its
 * clicks to choose, which updates the boxed title and sectionCode. setUser, called after login,
 * records the level and disables the options it may not open. openSection looks the code up again
 * and opens its window through the runtime, passing the level on.
 */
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

// The order must match the frames array in createUi, which is indexed by these values: Departments
// 0, Sections 1, Direction 2, Clients 3.
enum class Frame { Departments, Sections, Direction, Clients };

// What choosing an option does:
//   Department: clears every section, enables its own, and sets the section code (and title) it has.
//   Group:      clears the title and enables its sub-sections; the code stays.
//   Section:    clears the sub-sections it names and chooses its title and code.
enum class Kind { Department, Group, Section };

// An option's place inside its frame, in twips.
struct Place {
    int left, top, width, height;
};

// One row per option; each row sets only the fields it needs, and the rest keep their defaults.
struct MenuEntry {
    int option; // the option's number: its objectName is "Option<number>"
    const char *caption;
    Frame frame;
    Place place;
    Kind kind;
    std::initializer_list<int> enables = {}; // Department, Group
    std::initializer_list<int> clears = {};  // Section: sub-sections cleared and disabled
    const char *title = nullptr;             // shown in the section box; nullptr: empty
    int code = -1;                           // -1: the code stays
    const char *window = nullptr;            // the window "&Aceptar" opens for the code; nullptr: none
    MenuArea area = MenuArea::Common;        // disabled for a level that may not open it
};

// The tab order follows this table, the buttons coming after the departments.
// clang-format off
const MenuEntry kMenu[] = {
    {.option = 1, .caption = "Dirección",
     .frame = Frame::Departments, .place = {240, 360, 1335, 375}, .kind = Kind::Department,
     .enables = {5, 6}, .code = 0, .area = MenuArea::Direction},
    {.option = 2, .caption = "Administración",
     .frame = Frame::Departments, .place = {240, 960, 1335, 375}, .kind = Kind::Department,
     .enables = {9, 10}, .code = 0},
    {.option = 3, .caption = "Compra, venta y alquiler",
     .frame = Frame::Departments, .place = {240, 1440, 1335, 375}, .kind = Kind::Department,
     .enables = {11, 14}, .code = 0},
    {.option = 4, .caption = "Copia de seguridad",
     .frame = Frame::Departments, .place = {240, 2040, 1335, 375}, .kind = Kind::Department,
     .title = "Copia de seguridad", .code = 1, .window = "frmCopiaSeguridad"},
    {.option = 5, .caption = "Gestión de documentos",
     .frame = Frame::Sections, .place = {240, 360, 2415, 255}, .kind = Kind::Section,
     .clears = {7, 8}, .title = "Gestión de Documentos", .code = 2, .window = "frmContratosPendientes",
     .area = MenuArea::Direction},
    {.option = 6, .caption = "Supervisión",
     .frame = Frame::Sections, .place = {240, 720, 2295, 255}, .kind = Kind::Group,
     .enables = {7, 8}, .area = MenuArea::Direction},
    {.option = 7, .caption = "Estadísticas",
     .frame = Frame::Direction, .place = {240, 180, 1935, 255}, .kind = Kind::Section,
     .title = "Estadísticas", .code = 3, .window = "frmEstadisticas",
     .area = MenuArea::Direction},
    {.option = 8, .caption = "Supervisión c/v/a",
     .frame = Frame::Direction, .place = {240, 480, 1935, 255}, .kind = Kind::Section,
     .title = "Supervisión compra, venta y alquiler", .code = 4, .window = "frmClientesPendientes",
     .area = MenuArea::Direction},
    {.option = 9, .caption = "Contabilidad",
     .frame = Frame::Sections, .place = {240, 1920, 2535, 255}, .kind = Kind::Section,
     .title = "Contabilidad", .code = 5},
    {.option = 10, .caption = "Gestión de servicios",
     .frame = Frame::Sections, .place = {240, 2280, 2535, 255}, .kind = Kind::Section,
     .title = "Gestión de Servicios", .code = 6, .window = "frmPropiedadesPendientesServicio"},
    {.option = 11, .caption = "Gestión clientes",
     .frame = Frame::Sections, .place = {240, 2640, 2535, 255}, .kind = Kind::Group,
     .enables = {12, 13}},
    {.option = 12, .caption = "Atención a clientes",
     .frame = Frame::Clients, .place = {240, 120, 1935, 255}, .kind = Kind::Section,
     .title = "Atención a Clientes", .code = 7, .window = "FormAtencion_clientes"},
    {.option = 13, .caption = "Gestión de contratos",
     .frame = Frame::Clients, .place = {240, 480, 1935, 255}, .kind = Kind::Section,
     .title = "Gestión de Contratos", .code = 8, .window = "frmConsultaContratosModificados"},
    {.option = 14, .caption = "Gestión propiedades",
     .frame = Frame::Sections, .place = {240, 3840, 2535, 255}, .kind = Kind::Section,
     .clears = {12, 13}, .title = "Gestión de Propiedades", .code = 9,
     .window = "frmPropiedadesPendientesTasacion"},
};
// clang-format on
constexpr int kFirstSection = 5;
// Options 5 to 14 are every option outside the departments frame; clearSections walks this range.
constexpr int kLastOption = 14;

// Relies on kMenu listing options 1 to 14 in order with no gaps, so option 6 reads kMenu[5].
// Callers pass only numbers from 1 to 14.
const MenuEntry &entry(int option) {
    return kMenu[option - 1];
}

// Returns the first non-group row with this code. Code 0 is shared by departments 1–3 and returns
// the "Dirección" row, which is why openSection tests for 0 before using it.
const MenuEntry *entryWithCode(int code) {
    for (const MenuEntry &e : kMenu)
        if (e.kind != Kind::Group && e.code == code)
            return &e;
    return nullptr;
}

} // namespace

MainMenuForm::MainMenuForm(Runtime &runtime) : FormOf(runtime, QStringLiteral("FormPrincipal")) {}

// For example, code 4 gives "frmClientesPendientes". Code 5 (Contabilidad) has no window, and a
// code such as 42 has no row; both give an empty string.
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

    // Indexed by int(e.frame), so its order must follow the Frame enum.
    QWidget *const frames[] = {departments, sections, direction, clients};
    for (const MenuEntry &e : kMenu) {
        OptionButton *option = optionButton(frames[int(e.frame)], QString::fromUtf8(e.caption),
                                            rectTw(e.place.left, e.place.top, e.place.width, e.place.height));
        option->setObjectName(QStringLiteral("Option%1").arg(e.option));
        ui->option[size_t(e.option)] = option;
        // The number is captured by value because e refers to a table row only during this loop.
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
    // Unloads before emitting, so the login window the receiver shows is the only one left.
    // sectionCode keeps its value.
    on(ui->newUserButton, &QPushButton::clicked, [this] {
        unload();
        emit newLoginRequested();
    });
    return ui;
}

// Disables and unchecks every option from 5 to 14 and empties the title; the departments keep
// their state.
void MainMenuForm::clearSections() {
    for (int i = kFirstSection; i <= kLastOption; ++i)
        ui().option[size_t(i)]->setEnabled(false);
    for (int i = kFirstSection; i <= kLastOption; ++i)
        ui().option[size_t(i)]->setValue(false);
    ui().sectionTitle->setText(QString());
}

// Examples: choose(1) clears the sections, enables 5 and 6, writes no title and sets code 0.
// choose(6) enables 7 and 8 and empties the title; its code is -1, so sectionCode keeps, for
// example, 2. choose(14) unchecks and disables 12 and 13, shows "Gestión de Propiedades" and sets
// code 9.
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
    // A department writes the title only when it has one, as "Copia de seguridad" does. Every
    // other kind always writes it, a null title giving an empty one.
    if (e.kind != Kind::Department || e.title)
        controls.sectionTitle->setText(e.title ? QString::fromUtf8(e.title) : QString());
    if (e.code >= 0)
        sectionCode = static_cast<std::uint8_t>(e.code);
}

// Only disables options, never enables them: every row whose area mayOpen refuses for this level
// is disabled. It then shows the level's caption in the boxed label.
void MainMenuForm::setUser(AccessLevel level) {
    setOpenedAt(level);
    for (const MenuEntry &e : kMenu)
        if (!mayOpen(level, e.area))
            ui().option[size_t(e.option)]->setEnabled(false);
    ui().userLevel->setText(AccessCodes::levelCaption(level));
}

AccessLevel MainMenuForm::level() const {
    return openedAt().value_or(AccessLevel::Director); // a menu no login opened (tests) is the director's
}

// Refuses when no code is chosen, or when the chosen row's area is closed to the current level,
// such as an administrator holding code 3 after a director's session. A valid code with no window,
// or a window the runtime does not know, does nothing.
void MainMenuForm::openSection() {
    const MenuEntry *chosen = entryWithCode(sectionCode);
    if (sectionCode == 0 || (chosen && !mayOpen(level(), chosen->area))) {
        showMessage(QStringLiteral("Elija alguna opción de la columna derecha"), Icon::Information);
        return;
    }
    if (!chosen || !chosen->window)
        return; // a valid choice with no window
    if (Form *target = runtime().form(QString::fromLatin1(chosen->window))) {
        // The target is given the menu's level before it is shown.
        target->setOpenedAt(level());
        target->show();
    }
}

// Unloads before ending the runtime, in the same order as the login window's exit.
void MainMenuForm::exitProgram() {
    unload();
    runtime().end();
}

} // namespace app
