#pragma once
#include <QString>
#include <QStringList>
#include <memory>

#include "toolkit/app_settings.h"
#include "toolkit/runtime.h"

class QAbstractButton;
class QWidget;

namespace testsupport {

// A runtime whose message boxes and End go through the test seams (queued answers, recorded messages,
// no exit), with the application title "Brezo98 prueba" so default titles are recognisable.
toolkit::AppSettings testSettings();
std::unique_ptr<toolkit::Runtime> headlessRuntime(toolkit::AppSettings settings = testSettings());

// Deletes windows that unload or End left for the event loop to delete.
void flushDeletes();

// Clicks a button the way a user does: a mouse click where the button takes it (on the indicator
// for option buttons and check boxes).
void userClick(QAbstractButton *button);

// Presses Tab (Shift+Tab when `backwards`) `presses` times in `window`, each on the control that has
// the focus; the objectName of the focus after each press.
QStringList tabPresses(QWidget *window, int presses, bool backwards = false);

} // namespace testsupport
