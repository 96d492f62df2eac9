#include "support/forms_fixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QRadioButton>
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
    const QPoint where = indicator ? QPoint(6, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, where);
}

}  // namespace testsupport
