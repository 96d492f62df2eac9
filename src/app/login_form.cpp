/*
 * Builds the login window's controls into a LoginControls that it hands to FormOf, and writes the
 * date and shows the splash on load. On "&Aceptar" it searches the access-level table for the row
 * whose code matches the password. A match records the level, unloads the window and emits
 * loggedIn, leaving what comes next to the receiver. A miss offers Retry or exit. Every unload
 * also takes the splash with it.
 */
#include "app/login_form.h"
#include <algorithm>

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/access_codes.h"
#include "app/general_date.h"
#include "app/pictures.h"
#include "app/splash_form.h"
#include "toolkit/accessibility.h"
#include "toolkit/controls.h"
#include "toolkit/runtime.h"

namespace app {

using namespace toolkit;

// Registers under the name "FormUser", the name the runtime knows this window by.
LoginForm::LoginForm(Runtime &runtime, const AccessCodes &codes, SplashForm &splash)
    : FormOf(runtime, QStringLiteral("FormUser")), codes_(codes), splash_(splash) {}

// Returns ownership of the controls to FormOf. The lambdas connected here reach the controls
// through ui() when clicked, not through this local pointer, which has been handed over by then.
std::unique_ptr<LoginControls> LoginForm::createUi(QWidget *w) {
    designWindow(w, QStringLiteral("Inmobiliaria BREZO S.L."), rectTw(3570, 4845, 5865, 2580),
                 Border::SizableNoMinMax);
    w->setWindowIcon(iconOf(icon));

    auto ui = std::make_unique<LoginControls>();
    ui->date = label(w, QString(), rectTw(120, 120, 2175, 375));
    QLabel *userCaption = label(w, QStringLiteral("Usuario :"), rectTw(120, 840, 1815, 255));
    ui->user = textBox(w, rectTw(120, 1080, 1815, 285));
    QLabel *passwordCaption = label(w, QStringLiteral("Clave :"), rectTw(120, 1680, 1935, 255));
    ui->password = textBox(w, rectTw(120, 2040, 1815, 285));
    setPasswordChar(ui->password);
    nameBy(userCaption, ui->user);
    nameBy(passwordCaption, ui->password);
    ui->acceptButton = commandButton(w, QStringLiteral("&Aceptar"), rectTw(2760, 720, 855, 375));
    ui->resetButton = commandButton(w, QStringLiteral("&Reset"), rectTw(2760, 1320, 855, 375));
    ui->exitButton = commandButton(w, QStringLiteral("&Salir"), rectTw(2760, 1920, 855, 375));
    QLabel *logoImage = image(w, pixmapOf(logo), rectTw(3960, 360, 1695, 1995));

    ui->date->setObjectName(QStringLiteral("Fecha"));
    userCaption->setObjectName(QStringLiteral("Label1"));
    ui->user->setObjectName(QStringLiteral("Usuario"));
    passwordCaption->setObjectName(QStringLiteral("Label2"));
    ui->password->setObjectName(QStringLiteral("Clave"));
    ui->acceptButton->setObjectName(QStringLiteral("Command1"));
    ui->resetButton->setObjectName(QStringLiteral("Command2"));
    ui->exitButton->setObjectName(QStringLiteral("Command3"));
    logoImage->setObjectName(QStringLiteral("Image1"));

    setTabOrder({ui->user, ui->password, ui->acceptButton, ui->resetButton, ui->exitButton});
    on(ui->acceptButton, &QPushButton::clicked, [this] { acceptLogin(); });
    // this->ui() is needed because the local ui names the unique_ptr here; the member accessor
    // returns the controls FormOf holds at click time.
    on(ui->resetButton, &QPushButton::clicked, [this] { this->ui().password->setText(QString()); });
    on(ui->exitButton, &QPushButton::clicked, [this] { exitProgram(); });
    return ui;
}

void LoginForm::onLoad() {
    ui().date->setText(generalDate(QDateTime::currentDateTime()));
    splash_.show();
}

void LoginForm::acceptLogin() {
    const QByteArray password = ui().password->text().toUtf8();
    // The level with the fewest rights first, up to the director's, stopping at the one that matches (the
    // codes differ, and each check costs a deliberately slow hash).
    const auto levels = toolkit::accessLevels();
    // rbegin to rend walks the table from its last row to its first, and find_if stops at the
    // first match. For example, when the last row matches, only one hash is computed.
    const auto found = std::find_if(levels.rbegin(), levels.rend(), [&](const toolkit::LevelRow &row) {
        return codes_.matches(row.level, password);
    });
    if (found == levels.rend()) {
        const QString text =
            codes_.anySet() ? QStringLiteral("Error en clave")
                            : QStringLiteral("Error en clave: no hay claves de acceso configuradas. "
                                             "Pida al administrador que las establezca con brezo98-admin.");
        if (showMessage(text, Icon::Exclamation, Buttons::RetryCancel, QStringLiteral("Error")) ==
            Answer::Retry) {
            show();
        } else {
            exitProgram();
        }
        return;
    }
    // Stored before unload, so userLevel() already gives this level's caption while the window
    // unloads and when the signal arrives.
    level_ = found->level;
    unload();
    // Emitted after unload, so any receiver finds the login window already gone.
    emit loggedIn(*level_);
}

// The splash has no close box: it goes with the login window, however that one is closed.
void LoginForm::onUnload() {
    splash_.unload();
}

// Shared by "&Salir" and Cancel. It unloads first, so onUnload removes the splash, and then ends
// the runtime.
void LoginForm::exitProgram() {
    unload();
    runtime().end();
}

} // namespace app
