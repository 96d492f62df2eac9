/*
 * Helpers for form tests: settings with a test title, a headless runtime that records message
 * boxes instead of showing them, a flush of deferred deletions, and clicks and Tab presses sent as
 * real input events.
 */
#include "support/forms_fixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QRadioButton>
#include <QStringList>
#include <QTest>

namespace testsupport {

toolkit::AppSettings testSettings() {
    toolkit::AppSettings s;
    s.title = QStringLiteral("Brezo98 prueba");
    return s;
}

std::unique_ptr<toolkit::Runtime> headlessRuntime(toolkit::AppSettings settings) {
    auto rt = std::make_unique<toolkit::Runtime>(std::move(settings));
    rt->setHeadless(true);
    return rt;
}

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void userClick(QAbstractButton *button) {
    const bool indicator = qobject_cast<QRadioButton *>(button) || qobject_cast<QCheckBox *>(button);
    // Radio buttons and check boxes are clicked 6 pixels in at mid-height, over their indicator;
    // other buttons at their centre.
    const QPoint where = indicator ? QPoint(6, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, where);
}

// Sends Tab, or Shift+Tab when backwards, to the focused widget (or the window when nothing has
// focus) and records the focused name after each press, empty when none.
QStringList tabPresses(QWidget *window, int presses, bool backwards) {
    QStringList names;
    for (int i = 0; i < presses; ++i) {
        QWidget *focus = window->focusWidget();
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        names << (window->focusWidget() ? window->focusWidget()->objectName() : QString());
    }
    return names;
}

} // namespace testsupport
