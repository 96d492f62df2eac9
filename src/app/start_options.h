#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

#include "toolkit/app_settings.h"

namespace app {

// What the program says and its exit status when it ends before any window.
struct EarlyAnswer {
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// Answers that need no display, decided before the application object exists (Qt aborts the process
// when it finds no display): --help, --version, and the refusal to start without a display. Empty
// when the program should go on and open its windows. ARGS are the arguments after the command name.
std::optional<EarlyAnswer> answerBeforeWindows(const QString &command, const toolkit::AppSettings &settings,
                                               const QStringList &args, const QProcessEnvironment &env);

// The version as the splash shows it, after the title: "Brezo98 1.0.5".
QString versionLine(const toolkit::AppSettings &settings);

} // namespace app
