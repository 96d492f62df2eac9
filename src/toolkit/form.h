#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "toolkit/access_levels.h"
#include "toolkit/message_box.h"

namespace toolkit {

class Runtime;
class FormWindow;

// A window object that exists once per run. Its own variables (members of the subclass) outlive
// unloading; its controls exist only while it is loaded. Referencing a control loads the window.
//
// Subclasses build their design in createControls() (see toolkit/controls.h) and reach their controls
// through accessors that call window() first, so that touching a control of an unloaded form loads it.
class Form : public QObject {
    Q_OBJECT
public:
    Form(Runtime &runtime, QString name);
    ~Form() override;
    Form(const Form &) = delete;
    Form &operator=(const Form &) = delete;

    const QString &name() const { return name_; }
    Runtime &runtime() const { return runtime_; }

    bool isLoaded() const { return !window_.isNull(); }
    bool isVisible() const;
    // The window's top-level widget; loads the form first if needed (a reference loads it, hidden).
    QWidget *window();

    void load(); // creates the controls from the design, runs onLoad(), stays hidden
    void show(); // loads if needed, shows modeless, brings to the front, activates
    void hide(); // invisible, still loaded with its contents
    void
    unload(); // unless allowsUnload() refuses: runs onUnload(), then destroys the window and its controls
    // The program ends: the window vanishes without its unload handler.
    void destroyWithoutUnload();

    // The level of the login this window was last opened for (the menu says it before showing a section's
    // window); none for a window no menu opened. Kept across unloading.
    std::optional<AccessLevel> openedAt() const { return openedAt_; }
    void setOpenedAt(AccessLevel level) { openedAt_ = level; }

    // A message box over this window; an empty title means the application title.
    Answer showMessage(const QString &text, Icon icon = Icon::None, Buttons buttons = Buttons::Ok,
                       const QString &title = QString());

    // Whether this window, while visible, keeps the program running. A window without a close box
    // (the splash) does not: the user could not close it.
    virtual bool hasCloseBox() const { return true; }

protected:
    // Build every control of the design onto `window` (caption, client area and border included).
    virtual void createControls(QWidget *window) = 0;
    virtual void onLoad() {}
    // Asked before an unload (close box, or code); false keeps the window loaded and shown as it is.
    virtual bool allowsUnload() { return true; }
    virtual void onUnload() {}
    virtual void onResize() {}
    // Called after the controls are destroyed, so the subclass can null its control pointers.
    virtual void controlsDestroyed() {}
    // Runs an event handler through the runtime's error boundary.
    void handle(const std::function<void()> &handler);

    // Connects a control's signal to an event handler that runs through the error boundary.
    // The connection dies with the control.
    template <typename Sender, typename Signal>
    void on(Sender *sender, Signal signal, std::function<void()> handler) {
        QObject::connect(sender, signal, sender, [this, h = std::move(handler)] { handle(h); });
    }

    // The tab order, first to last; the first control gets the focus when the window is first shown.
    void setTabOrder(const std::vector<QWidget *> &controls);

private:
    friend class FormWindow;
    void detachWindow();
    void onResized();
    void onCloseBox();
    Runtime &runtime_;
    QString name_;
    QPointer<QWidget> window_; // a FormWindow
    QPointer<QWidget> firstFocus_;
    bool loading_ = false;
    std::optional<AccessLevel> openedAt_;
};

// A form whose controls are one struct (Qt's Ui idiom): built on load, dropped with the window on
// unload. Touching ui() loads the window (hidden) first, so the controls are always there.
template <typename Controls> class FormOf : public Form {
public:
    using Form::Form;
    Controls &ui() {
        window();
        return *ui_;
    }

protected:
    // Builds every control of the design onto `window` (see createControls) and returns them.
    virtual std::unique_ptr<Controls> createUi(QWidget *window) = 0;

private:
    void createControls(QWidget *window) final { ui_ = createUi(window); }
    void controlsDestroyed() final { ui_.reset(); }
    std::unique_ptr<Controls> ui_;
};

} // namespace toolkit
