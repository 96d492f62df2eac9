#include "support/app_fixture.h"

#include <QSettings>
#include <QTest>
#include <QWidget>

#include "app/access_codes.h"

namespace testsupport {

TempSettings::TempSettings() : systemFolders_(qgetenv("XDG_CONFIG_DIRS")) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    // Nor this computer's system-wide codes, which would stand in for the user's.
    qputenv("XDG_CONFIG_DIRS", systemPath().toLocal8Bit());
}

TempSettings::~TempSettings() {
    if (systemFolders_.isEmpty())
        qunsetenv("XDG_CONFIG_DIRS");
    else
        qputenv("XDG_CONFIG_DIRS", systemFolders_);
    // Anything after this points at a folder that no longer exists rather than the user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path() + QStringLiteral("/gone"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path() + QStringLiteral("/gone"));
}

void provisionDemoCodes(app::AccessCodes &codes) {
    QCOMPARE(codes.set(app::AccessLevel::Director, "d", app::AccessCodes::Cost::Minimal), QString());
    QCOMPARE(codes.set(app::AccessLevel::Administrator, "a", app::AccessCodes::Cost::Minimal), QString());
}

QStringList tabChain(QWidget *first, int n) {
    QStringList names;
    QWidget *w = first;
    while (w && names.size() < n) {
        if (w->focusPolicy() & Qt::TabFocus)
            names << w->objectName();
        w = w->nextInFocusChain();
        if (w == first)
            break;
    }
    return names;
}

} // namespace testsupport
