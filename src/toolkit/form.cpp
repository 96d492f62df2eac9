/*
 * Loading a form builds a FormWindow and its controls, then runs onLoad() while loading_ is set.
 * The FormWindow sends its close box and resizes back to the form through form_, which
 * detachWindow() clears before the widget is hidden and deleted later. The runtime's lookup of
 * forms by name and its checks on open windows also live here. Tab and Shift+Tab walk the window's
 * focus chain and treat each option group as a single stop.
 */
#include "toolkit/form.h"

#include <QCloseEvent>
#include <algorithm>
#include <utility>
#include <vector>

#include "toolkit/form_window.h"
#include "toolkit/option_button.h"
#include "toolkit/runtime.h"

namespace toolkit {

namespace {

// A stop takes Tab focus, is enabled and visible within the window, has no focus proxy, and
// belongs to this window itself rather than to a nested top-level.
bool isTabStop(const QWidget *w, const QWidget *window) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(window) &&
           !w->focusProxy() && w->window() == window;
}

// The control Tab (next) or Shift+Tab moves to from the focus. A group of options is one stop, at the
// place of its first option in the tab order, so the groups keep their order whichever option is
// selected in each.
QWidget *nextTabStop(QWidget *window, bool next) {
    struct Stop {
        int place;
        QWidget *widget;
    };
    std::vector<Stop> stops;
    std::vector<std::pair<const QWidget *, int>> groups; // container, place of its first option
    const QWidget *focus = window->focusWidget();
    int here = -1;
    int place = 0;
    // place counts every widget in the chain, so ordering stops by place keeps the tab order.
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain(), ++place) {
        auto *option = qobject_cast<OptionButton *>(w);
        if (!option) {
            if (w == focus)
                here = place;
            if (isTabStop(w, window))
                stops.push_back({place, w});
            continue;
        }
        // Options sharing a parent form one group, as in OptionButton::group().
        const QWidget *container = option->parentWidget();
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == container; });
        if (group == groups.end()) {
            // Only a group's first option records it. Its stop is the checked or first enabled
            // option, placed where the first option stands; a group where none can take focus gets
            // no stop.
            group = groups.insert(groups.end(), {container, place});
            if (OptionButton *stop = option->groupTabStop())
                stops.push_back({place, stop});
        }
        // Focus on any member counts as the group's place, so Tab leaves the group instead of
        // stepping through it.
        if (w == focus)
            here = group->second;
    }
    if (stops.empty())
        return nullptr;
    // Wraps around. With stops at places 2, 5 and 9: from 5, next gives 9 and previous gives 2;
    // from 9, next gives 2. With no focus (here -1), next gives the first stop and previous the
    // last.
    if (next) {
        for (const Stop &s : stops)
            if (s.place > here)
                return s.widget;
        return stops.front().widget;
    }
    for (auto s = stops.rbegin(); s != stops.rend(); ++s)
        if (s->place < here)
            return s->widget;
    return stops.back().widget;
}

} // namespace

FormWindow::FormWindow(Form *form) : QWidget(nullptr, Qt::Window), form_(form) {}

// Ignoring the event stops Qt closing it, so allowsUnload() can still keep the window.
void FormWindow::closeEvent(QCloseEvent *event) {
    // The close box unloads the form; the widget itself is deleted by the unload.
    event->ignore();
    if (form_)
        form_->onCloseBox();
}

void FormWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (form_)
        form_->onResized();
}

// The runtime's bookkeeping of its forms, here so that the runtime needs no form's definition.
Form *Runtime::form(const QString &name) const {
    for (Form *f : forms_)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

void Runtime::destroyForms() {
    // Iterates a copy, so changes to forms_ during the loop do not disturb it.
    const std::vector<Form *> all = forms_;
    for (Form *f : all)
        f->destroyWithoutUnload();
}

// A visible window without a close box, such as the splash, does not keep the program running.
bool Runtime::aFormKeepsRunning() const {
    for (Form *f : forms_)
        if (f->isVisible() && f->hasCloseBox())
            return true;
    return false;
}

Form::Form(Runtime &runtime, QString name) : runtime_(runtime), name_(std::move(name)) {
    runtime_.registerForm(this);
}

Form::~Form() {
    runtime_.unregisterForm(this);
    // Detaching first keeps events raised during deletion from calling back into a form being
    // destroyed.
    if (QWidget *w = window_.data()) {
        static_cast<FormWindow *>(w)->detach();
        delete w;
    }
}

bool Form::isVisible() const {
    return isLoaded() && window_->isVisible();
}

QWidget *Form::window() {
    if (!isLoaded())
        load();
    return window_.data();
}

void Form::load() {
    Runtime::Scope scope(runtime_);
    if (isLoaded())
        return;
    auto *w = new FormWindow(this);
    w->setObjectName(name_);
    // window_ is set before the controls are built, so isLoaded() is already true and a window()
    // call from onLoad() does not start a second load.
    window_ = w;
    // While loading_ is set, onResized() skips onResize() for the sizing done during construction.
    loading_ = true;
    createControls(w);
    handle([this] { onLoad(); });
    loading_ = false;
}

void Form::show() {
    Runtime::Scope scope(runtime_);
    QWidget *w = window();
    if (!w)
        return; // its own load unloaded it again
    if (w->isMinimized())
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
    // The first focus is given only while nothing has focus yet; an option stands in for its
    // group's tab stop.
    if (!w->focusWidget() && firstFocus_) {
        QWidget *first = firstFocus_;
        if (auto *option = qobject_cast<OptionButton *>(first))
            first = option->groupTabStop();
        if (first)
            first->setFocus(Qt::OtherFocusReason);
    }
}

void Form::hide() {
    Runtime::Scope scope(runtime_);
    if (QWidget *w = window())
        w->hide();
    runtime_.checkLastWindow();
}

void Form::unload() {
    Runtime::Scope scope(runtime_);
    if (!isLoaded())
        return;
    bool unload = true;
    handle([&] { unload = allowsUnload(); });
    if (!unload)
        return;
    handle([this] { onUnload(); });
    // onUnload() runs before the window goes, so it still sees the controls.
    detachWindow();
    runtime_.checkLastWindow();
}

void Form::destroyWithoutUnload() {
    detachWindow();
}

void Form::detachWindow() {
    QWidget *w = window_.data();
    if (!w)
        return;
    // Clearing window_ first makes isLoaded() false at once.
    window_ = nullptr;
    firstFocus_ = nullptr;
    static_cast<FormWindow *>(w)->detach();
    w->hide();
    // A handler of one of its own controls may still be running: delete once control is back in the loop.
    w->deleteLater();
    // Subclasses drop their control pointers now, although the widgets are deleted later.
    controlsDestroyed();
}

bool FormWindow::focusNextPrevChild(bool next) {
    QWidget *target = nextTabStop(this, next);
    if (!target)
        return false;
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void Form::setTabOrder(const std::vector<QWidget *> &controls) {
    QWidget *previous = nullptr;
    for (QWidget *c : controls) {
        if (previous)
            QWidget::setTabOrder(previous, c);
        previous = c;
    }
    firstFocus_ = controls.empty() ? nullptr : controls.front();
}

void Form::handle(const std::function<void()> &handler) {
    runtime_.runHandler(handler);
}

Answer Form::showMessage(const QString &text, Icon icon, Buttons buttons, const QString &title) {
    // Unloaded, the parent is null and the box is centred on the screen.
    return runtime_.showMessage(window_.data(), text, icon, buttons, title);
}

void Form::onResized() {
    if (!loading_)
        handle([this] { onResize(); });
}

void Form::onCloseBox() {
    // The unload runs as a handler through the runtime, like any event from a control.
    runtime_.runHandler([this] { unload(); });
}

} // namespace toolkit
