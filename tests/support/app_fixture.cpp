#include "support/app_fixture.h"

#include <QDir>
#include <QSettings>
#include <QTest>
#include <QWidget>

#include "app/access_codes.h"

namespace testsupport {

TempSettings::TempSettings() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    // Nor this computer's system-wide settings, whose codes would stand in for the user's.
    QDir().mkpath(systemPath());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, systemPath());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, systemPath());
    app::AccessCodes::setSystemFolderForTests(systemPath());
}

TempSettings::~TempSettings() {
    // Anything after this points at a folder that no longer exists rather than the user's settings or
    // the computer's.
    const QString gone = dir_.path() + QStringLiteral("/gone");
    app::AccessCodes::setSystemFolderForTests(gone);
    for (const auto scope : {QSettings::UserScope, QSettings::SystemScope}) {
        QSettings::setPath(QSettings::NativeFormat, scope, gone);
        QSettings::setPath(QSettings::IniFormat, scope, gone);
    }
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
