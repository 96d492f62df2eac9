#pragma once
#include "app/form_principal.h"
#include "app/form_splash.h"
#include "app/form_user.h"

namespace app {

class AccessCodes;

// The windows of login and navigation for one run. Work windows register with the same runtime under
// their own names; the menu reaches them by name.
struct AppForms {
    AppForms(toolkit::Runtime &runtime, const AccessCodes &codes)
        : splash(runtime), principal(runtime, user), user(runtime, codes, splash, principal) {}

    FormSplash splash;
    FormPrincipal principal;
    FormUser user;
};

}  // namespace app
