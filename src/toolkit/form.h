#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace toolkit {

class Runtime;

// A window object that exists once per run. Its own variables (members of the subclass) outlive
// unloading; its controls exist only while it is loaded. Referencing a control loads the window.
class Form {
public:
    Form(Runtime &runtime, QString name);
    virtual ~Form();
    Form(const Form &) = delete;
    Form &operator=(const Form &) = delete;

    const QString &name() const { return name_; }
    Runtime &runtime() const { return runtime_; }

    bool isLoaded() const { return !window_.isNull(); }
    bool isVisible() const;
    // The window's top-level widget; loads the form first if needed (a reference loads it, hidden).
    QWidget *window();

    void Load();    // creates the controls from the design, runs Form_Load, stays hidden
    void Show();    // loads if needed, shows modeless, brings to the front, activates
    void Hide();    // invisible, still loaded with its contents
    void Unload();  // runs Form_Unload, then destroys the window and its controls
    // End: the window vanishes without its unload handler.
    void destroyWithoutUnload();

protected:
    // Build every control of the design onto `window` (client area sized by the subclass).
    virtual void createControls(QWidget *window) = 0;
    virtual void Form_Load() {}
    virtual void Form_Unload() {}
    virtual void Form_Resize() {}
    // Called after the controls are destroyed, so the subclass can null its control pointers.
    virtual void controlsDestroyed() {}
    // Runs an event handler through the runtime's error boundary.
    void handle(const std::function<void()> &handler);

private:
    friend class FormWindow;
    void onResized();
    void onCloseBox();
    Runtime &runtime_;
    QString name_;
    QPointer<QWidget> window_;
};

}  // namespace toolkit
