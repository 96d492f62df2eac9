#include "toolkit/accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QMetaObject>

namespace toolkit {

namespace {

// Option buttons, check boxes and the data bar's buttons for assistive technology: the same role, name
// and state Qt gives them, but their actions click, so the control's click handler runs. The click is
// queued, as Qt's own push buttons do it: the call returns before a message box the handler may open,
// so the screen reader is not held until the box closes.
class ClickingButton : public QAccessibleWidget {
public:
    ClickingButton(QAbstractButton *button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        if (!toggles())
            return s;
        s.checkable = true;
        const auto *box = qobject_cast<const QCheckBox *>(button());
        if (box && box->checkState() == Qt::PartiallyChecked)
            s.checkStateMixed = true;
        else
            s.checked = button()->isChecked();
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            // Without this, an option in a frame would be named after the frame.
            QString name = button()->accessibleName();
            if (name.isEmpty())
                name = withoutAccessKeys(button()->text());
            return name.isEmpty() ? QAccessibleWidget::text(t) : name;
        }
        if (t == QAccessible::Accelerator)
            return QKeySequence::mnemonic(button()->text()).toString(QKeySequence::NativeText);
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        QStringList names;
        if (button()->isEnabled()) {
            if (toggles())
                names << toggleAction();
            names << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override {
        if (!isClick(action)) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // Dropped with the button if it goes first; nothing when disabled by then, like a mouse click.
        QAbstractButton *b = button();
        QMetaObject::invokeMethod(
            b, [b] { b->click(); }, Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString &action) const override {
        const QKeySequence key = QKeySequence::mnemonic(button()->text());
        if (isClick(action) && !key.isEmpty())
            return {key.toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
    bool toggles() const { return role() != QAccessible::Button; }
    bool isClick(const QString &action) const {
        return action == pressAction() || (toggles() && action == toggleAction());
    }
};

// Asked before Qt's own factory, for each class up an object's hierarchy. The toolkit's classes by
// their names: the option button and the data bar install this, so this file includes neither.
QAccessibleInterface *toolkitFactory(const QString &className, QObject *object) {
    if (className == QLatin1String("toolkit::OptionButton"))
        return new ClickingButton(static_cast<QAbstractButton *>(object), QAccessible::RadioButton);
    if (className == QLatin1String("QCheckBox"))
        return new ClickingButton(static_cast<QAbstractButton *>(object), QAccessible::CheckBox);
    if (className == QLatin1String("QToolButton") && object->parent() &&
        object->parent()->inherits("toolkit::DataBar"))
        return new ClickingButton(static_cast<QAbstractButton *>(object), QAccessible::Button);
    return nullptr;
}

} // namespace

QString withoutAccessKeys(const QString &caption) {
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            plain += caption[i];
        else if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&'))
            plain += caption[++i];
    }
    return plain;
}

void nameBy(QLabel *label, QWidget *box) {
    label->setBuddy(box);
    QString name = withoutAccessKeys(label->text()).trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name = name.chopped(1).trimmed();
    box->setAccessibleName(name);
}

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&toolkitFactory);
        return true;
    }();
    (void)installed;
}

} // namespace toolkit
