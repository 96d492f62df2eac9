#include "toolkit/form.h"

#include <QCloseEvent>

#include "toolkit/form_window.h"
#include "toolkit/runtime.h"

namespace toolkit {

FormWindow::FormWindow(Form *form) : QWidget(nullptr, Qt::Window), form_(form) {}

void FormWindow::closeEvent(QCloseEvent *event) {
    // The close box unloads the form; the widget itself is deleted by the unload.
    event->ignore();
    if (form_) form_->onCloseBox();
}

void FormWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (form_) form_->onResized();
}

Form::Form(Runtime &runtime, QString name) : runtime_(runtime), name_(std::move(name)) {
    runtime_.registerForm(this);
}

Form::~Form() {
    runtime_.unregisterForm(this);
    if (QWidget *w = window_.data()) {
        static_cast<FormWindow *>(w)->detach();
        delete w;
    }
}

bool Form::isVisible() const { return isLoaded() && window_->isVisible(); }

QWidget *Form::window() {
    if (!isLoaded()) Load();
    return window_.data();
}

void Form::Load() {
    Runtime::Scope scope(runtime_);
    if (isLoaded()) return;
    auto *w = new FormWindow(this);
    w->setObjectName(name_);
    window_ = w;
    loading_ = true;
    createControls(w);
    handle([this] { Form_Load(); });
    loading_ = false;
}

void Form::Show() {
    Runtime::Scope scope(runtime_);
    QWidget *w = window();
    if (!w) return;  // its own load unloaded it again
    if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
    if (!w->focusWidget() && firstFocus_) firstFocus_->setFocus(Qt::OtherFocusReason);
}

void Form::Hide() {
    Runtime::Scope scope(runtime_);
    if (QWidget *w = window()) w->hide();
    runtime_.checkLastWindow();
}

void Form::Unload() {
    Runtime::Scope scope(runtime_);
    if (!isLoaded()) return;
    bool unload = true;
    handle([&] { unload = Form_QueryUnload(); });
    if (!unload) return;
    handle([this] { Form_Unload(); });
    detachWindow();
    runtime_.checkLastWindow();
}

void Form::destroyWithoutUnload() { detachWindow(); }

void Form::detachWindow() {
    QWidget *w = window_.data();
    if (!w) return;
    window_ = nullptr;
    firstFocus_ = nullptr;
    static_cast<FormWindow *>(w)->detach();
    w->hide();
    // A handler of one of its own controls may still be running: delete once control is back in the loop.
    w->deleteLater();
    controlsDestroyed();
}

void Form::setTabOrder(std::initializer_list<QWidget *> controls) {
    QWidget *previous = nullptr;
    for (QWidget *c : controls) {
        if (previous) QWidget::setTabOrder(previous, c);
        previous = c;
    }
    firstFocus_ = controls.size() ? *controls.begin() : nullptr;
}

void Form::handle(const std::function<void()> &handler) { runtime_.runHandler(handler); }

void Form::onResized() {
    if (!loading_) handle([this] { Form_Resize(); });
}

void Form::onCloseBox() {
    runtime_.runHandler([this] { Unload(); });
}

}  // namespace toolkit
