#pragma once
#include <QObject>

#include "app/login_form.h"
#include "app/main_menu_form.h"
#include "app/splash_form.h"

namespace app {

class AccessCodes;

// The windows of login and navigation for one run, and how they hand over to each other. Work windows
// register with the same runtime under their own names; the menu reaches them by name.
struct AppForms {
    AppForms(toolkit::Runtime &runtime, const AccessCodes &codes)
        : splash(runtime), user(runtime, codes, splash), principal(runtime) {
        QObject::connect(&user, &LoginForm::loggedIn, &principal, [this](AccessLevel level) {
            principal.setUser(level);
            principal.show();
        });
        QObject::connect(&principal, &MainMenuForm::newLoginRequested, &user, [this] { user.show(); });
    }

    SplashForm splash;
    LoginForm user;
    MainMenuForm principal;
};

} // namespace app
