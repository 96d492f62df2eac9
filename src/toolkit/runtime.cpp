#include "toolkit/runtime.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>

#include "engine/engine_error.h"
#include "toolkit/controls.h"
#include "toolkit/idle_checkpoint.h"
#include "toolkit/message_box.h"

namespace toolkit {

namespace {
Runtime *g_current = nullptr;
}

Runtime::Runtime(AppSettings settings)
    : settings_(std::move(settings)), previous_(g_current),
      idleCheckpoint_(std::make_unique<IdleCheckpoint>()) {
    g_current = this;
    // The runtime decides when the program ends (see checkLastWindow), not Qt's last-window rule.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        app->setQuitOnLastWindowClosed(false);
        // Message boxes in the forms' font too. A text box lays out its text in the application's font
        // before it takes its form's, so this also spares start-up loading a font no window shows.
        QGuiApplication::setFont(defaultFormFont());
    }
}

Runtime::~Runtime() {
    setBusy(false);
    if (g_current == this)
        g_current = previous_;
}

Runtime &Runtime::current() {
    Q_ASSERT(g_current);
    return *g_current;
}

Answer Runtime::showMessage(QWidget *parent, const QString &text, Icon icon, Buttons buttons,
                            const QString &title) {
    const Message message{text, buttons, icon, title.isEmpty() ? settings_.title : title};
    shown_.push_back(message);
    if (!headless_)
        return showMessageBox(parent, message);
    if (!answers_.empty()) {
        const Answer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    return firstAnswerOf(buttons);
}

void Runtime::setBusy(bool busy) {
    // The override cursor is a stack in Qt: push once for the hourglass, pop once when it goes.
    if (busy && !busy_)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (!busy && busy_)
        QGuiApplication::restoreOverrideCursor();
    busy_ = busy;
}

void Runtime::end() {
    if (ended_)
        return;
    ended_ = true;
    checkPending_ = false;
    setBusy(false);
    destroyForms();
    if (!headless_)
        QCoreApplication::exit(0);
}

void Runtime::registerForm(Form *form) {
    forms_.push_back(form);
}

void Runtime::unregisterForm(Form *form) {
    std::erase(forms_, form);
}

void Runtime::checkLastWindow() {
    if (ended_)
        return;
    checkPending_ = true;
    if (handlerDepth_ == 0)
        runPendingCheck();
}

Runtime::Scope::~Scope() {
    if (--runtime_.handlerDepth_ == 0)
        runtime_.runPendingCheck();
}

void Runtime::runPendingCheck() {
    if (!checkPending_ || ended_ || handlerDepth_ > 0)
        return;
    checkPending_ = false;
    if (!aFormKeepsRunning())
        end();
}

void Runtime::runHandler(const std::function<void()> &handler) {
    Scope scope(*this);
    try {
        handler();
    } catch (const engine::EngineError &e) {
        showMessage(QApplication::activeWindow(),
                    QStringLiteral("Se ha producido el error '%1' en tiempo de ejecución:\n\n%2")
                        .arg(e.number())
                        .arg(QString::fromStdString(e.text())),
                    Icon::Critical);
    } catch (const std::exception &e) {
        showMessage(QApplication::activeWindow(),
                    QStringLiteral("Se ha producido un error en tiempo de ejecución:\n\n%1")
                        .arg(QString::fromUtf8(e.what())),
                    Icon::Critical);
    }
}

} // namespace toolkit
