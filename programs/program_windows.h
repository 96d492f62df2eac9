#pragma once
// Every window of one run, built as the programs build them. Shared with the start-up benchmark, so that
// it measures the programs' own start.
#include <memory>
#include <vector>

#include "app/access_codes.h"
#include "app/app_forms.h"
#include "app/pictures.h"
#include "app/program_settings.h"
#include "backup/backup_form.h"
#include "engine/database.h"
#include "import/import_form.h"
#include "intake/client_intake_form.h"
#include "review/print_documents.h"
#include "review/screens.h"
#include "statistics/statistics_form.h"
#include "toolkit/runtime.h"

struct ProgramWindows {
    explicit ProgramWindows(toolkit::Runtime &rt)
        : runtime(rt), codes(serverOf(rt)), forms(rt, codes),
          atencionClientes(rt, engine::DBEngine::instance()), reviewScreens(review::makeReviewScreens(rt)),
          estadisticas(rt, engine::DBEngine::instance()),
          copiaSeguridad(rt, engine::DBEngine::instance(), app::programSettings().fileName()),
          importacion(rt, engine::DBEngine::instance(), app::programSettings().fileName()) {
        review::setLetterheadLogo(&app::logo);
        // The day's automatic copy starts in the background once the menu is up: the login never waits.
        QObject::connect(&forms.user, &app::LoginForm::loggedIn, &copiaSeguridad,
                         [this] { copiaSeguridad.copyAutomatically(); });
        QObject::connect(&atencionClientes, &intake::ClientIntakeForm::importRequested, &importacion,
                         [this] { runtime.runHandler([this] { importacion.show(); }); });
    }

    // The first window is the login; its load shows the splash.
    void start() {
        runtime.runHandler([this] { forms.user.show(); });
    }

    // A desk on a server reads the codes that every desk of it shares.
    static std::string serverOf(const toolkit::Runtime &rt) {
        const std::string location = rt.settings().databaseLocation.toStdString();
        return engine::isServerLocation(location) ? location : std::string();
    }

    toolkit::Runtime &runtime;
    app::AccessCodes codes;
    app::AppForms forms;
    // The work windows, reached by the menu through the runtime under their names.
    intake::ClientIntakeForm atencionClientes;
    std::vector<std::unique_ptr<review::ReviewScreen>> reviewScreens;
    statistics::StatisticsForm estadisticas;
    backup::BackupForm copiaSeguridad;
    importer::ImportForm importacion; // opened from the intake window
};
