/*
 * Runs the login window: it builds the controls, writes the current date and shows the splash on
 * load, then checks the typed password against the stored access codes. On a match it sets actual
 * and the menu's administrator flag, unloads this window and shows the menu with the level in its
 * Label2. On a miss it offers Retry or Cancel, and Cancel ends the program. Any unload of this
 * window also unloads the splash.
 */
#include "app/form_user.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/access_codes.h"
#include "app/form_principal.h"
#include "app/form_splash.h"
#include "app/general_date.h"
#include "app/pictures.h"
#include "toolkit/accessibility.h"
#include "toolkit/controls.h"
#include "toolkit/option_button.h"
#include "toolkit/runtime.h"

namespace app {

using namespace toolkit;

FormUser::FormUser(Runtime &runtime, const AccessCodes &codes, FormSplash &splash, FormPrincipal &principal)
    : Form(runtime, QStringLiteral("FormUser")), codes_(codes), splash_(splash), principal_(principal) {}

void FormUser::createControls(QWidget *w) {
    designWindow(w, QStringLiteral("Inmobiliaria BREZO S.L."), rectTw(3570, 4845, 5865, 2580), Border::SizableNoMinMax);
    w->setWindowIcon(iconOf(icon));

    fecha_ = label(w, QString(), rectTw(120, 120, 2175, 375));
    QLabel *label1 = label(w, QStringLiteral("Usuario :"), rectTw(120, 840, 1815, 255));
    usuario_ = textBox(w, rectTw(120, 1080, 1815, 285));
    QLabel *label2 = label(w, QStringLiteral("Clave :"), rectTw(120, 1680, 1935, 255));
    clave_ = textBox(w, rectTw(120, 2040, 1815, 285));
    setPasswordChar(clave_);
    nameBy(label1, usuario_);
    nameBy(label2, clave_);
    command1_ = commandButton(w, QStringLiteral("&Aceptar"), rectTw(2760, 720, 855, 375));
    command2_ = commandButton(w, QStringLiteral("&Reset"), rectTw(2760, 1320, 855, 375));
    command3_ = commandButton(w, QStringLiteral("&Salir"), rectTw(2760, 1920, 855, 375));
    QLabel *image1 = image(w, pixmapOf(logo), rectTw(3960, 360, 1695, 1995));

    fecha_->setObjectName(QStringLiteral("Fecha"));
    label1->setObjectName(QStringLiteral("Label1"));
    usuario_->setObjectName(QStringLiteral("Usuario"));
    label2->setObjectName(QStringLiteral("Label2"));
    clave_->setObjectName(QStringLiteral("Clave"));
    command1_->setObjectName(QStringLiteral("Command1"));
    command2_->setObjectName(QStringLiteral("Command2"));
    command3_->setObjectName(QStringLiteral("Command3"));
    image1->setObjectName(QStringLiteral("Image1"));

    setTabOrder({usuario_, clave_, command1_, command2_, command3_});
    on(command1_, &QPushButton::clicked, [this] { Command1_Click(); });
    on(command2_, &QPushButton::clicked, [this] { Command2_Click(); });
    on(command3_, &QPushButton::clicked, [this] { Command3_Click(); });
}

void FormUser::onLoad() {
    // The date is written on every load, so a login reopened from the menu shows the new moment.
    fecha_->setText(generalDate(QDateTime::currentDateTime()));
    splash_.show();
}

void FormUser::Command1_Click() {
    const QByteArray clave = Clave()->text().toUtf8();
    // The administrator's code first; the director's is checked only when that one does not match (the
    // codes differ, and each check costs a deliberately slow hash).
    const bool administrator = codes_.matches(AccessLevel::Administrator, clave);
    const bool director = !administrator && codes_.matches(AccessLevel::Director, clave);
    // Neither code matched. The longer message appears only when anySet reports that no access
    // code is configured at all.
    if (!administrator && !director) {
        const QString text = codes_.anySet()
                                 ? QStringLiteral("Error en clave")
                                 : QStringLiteral("Error en clave: no hay claves de acceso configuradas. "
                                                  "Pida al administrador que las establezca con brezo98-admin.");
        const Answer answer = showMessage(text, Icon::Exclamation, Buttons::RetryCancel, QStringLiteral("Error"));
        // Retry shows the window again and waits for another "&Aceptar"; Cancel unloads it, taking
        // the splash with it, and ends the runtime.
        if (answer == Answer::Retry) {
            show();
        } else {
            unload();
            runtime().end();
        }
        return;
    }
    // The two checks exclude each other, so !director here means the administrator's code matched.
    actual = director ? QStringLiteral("Directivo") : QStringLiteral("Administrador");
    // Set before the menu is shown, so the "Dirección" options are already disabled on its first
    // display.
    principal_.setAdministratorLevel(!director);
    unload();
    // Label2 belongs to the menu, not to this window, so unloading this window first leaves it
    // usable.
    principal_.Label2()->setText(actual);
    principal_.show();
}

// The splash has no close box: it goes with the login window, however that one is closed.
void FormUser::onUnload() { splash_.unload(); }

// Reset empties only the password; the user name is kept, and Command1_Click never reads it.
void FormUser::Command2_Click() { Clave()->setText(QString()); }

void FormUser::Command3_Click() {
    unload();
    runtime().end();
}

void FormUser::controlsDestroyed() {
    fecha_ = nullptr;
    usuario_ = clave_ = nullptr;
    command1_ = command2_ = command3_ = nullptr;
}

}  // namespace app
