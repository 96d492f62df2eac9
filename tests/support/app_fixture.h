#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace app {
class AccessCodes;
}
class QWidget;

namespace testsupport {

// Points the program's settings at a fresh temporary folder for as long as it lives, so tests never
// read or write the user's own settings.
class TempSettings {
public:
    TempSettings();
    ~TempSettings();
    QString path() const { return dir_.path(); }
    // The folder standing in for /etc/xdg, the system-wide settings, for as long as it lives.
    QString systemPath() const { return dir_.path() + QStringLiteral("/xdg"); }

private:
    QTemporaryDir dir_;
};

// Stores the demo access codes (director "d", administrator "a") in the current settings.
void provisionDemoCodes(app::AccessCodes &codes);

// Object names of the controls that Tab visits, in order, starting at `first` (n of them).
QStringList tabChain(QWidget *first, int n);

} // namespace testsupport
