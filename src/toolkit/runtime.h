#pragma once
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "toolkit/app_settings.h"
#include "toolkit/message_box.h"

namespace toolkit {

class Form;
class IdleCheckpoint;

// The application object and the seams around it: message boxes, the busy pointer and the end of the program.
// Production shows real modal boxes and quits the event loop; tests queue answers and read back what
// was shown, and see the end without the process exiting.
class Runtime {
public:
    explicit Runtime(AppSettings settings);
    ~Runtime();
    Runtime(const Runtime &) = delete;
    Runtime &operator=(const Runtime &) = delete;
    static Runtime &current(); // the runtime of this run (the last one constructed and alive)

    const AppSettings &settings() const { return settings_; }
    const QString &title() const { return settings_.title; }

    // Modal message box over `parent`; an empty title means the application title.
    Answer showMessage(QWidget *parent, const QString &text, Icon icon = Icon::None,
                       Buttons buttons = Buttons::Ok, const QString &title = QString());

    // Test seam: when on, showMessage shows nothing, records the message and returns the next queued
    // answer (or the box's first button when none is queued), and end() does not quit the event loop.
    void setHeadless(bool headless) { headless_ = headless; }
    bool headless() const { return headless_; }
    void queueAnswer(Answer answer) { answers_.push_back(answer); }
    size_t queuedAnswers() const { return answers_.size(); }
    const std::vector<Message> &shownMessages() const { return shown_; }
    void clearShownMessages() { shown_.clear(); }

    // Application-wide busy pointer (an hourglass over every window); stays until cleared.
    void setBusy(bool busy);
    bool busy() const { return busy_; }

    // Ends the program: every window vanishes at once, no unload handler runs, the event loop quits.
    void end();
    bool ended() const { return ended_; }

    // Form bookkeeping: every form registers itself and can be reached by its name.
    void registerForm(Form *form);
    void unregisterForm(Form *form);
    Form *form(const QString &name) const; // nullptr when no form has that name (defined in form.cpp)
    const std::vector<Form *> &forms() const { return forms_; }

    // Asks for the "is any window left" check: it runs once the outermost handler (or window operation
    // called from outside any handler) has returned, never in the middle of one.
    // The program ends when no visible window that the user could close is left (hidden ones do not
    // count: a program nobody can see or close must not keep running).
    void checkLastWindow();

    // The one boundary for untrapped errors: runs an event handler; an EngineError or other exception
    // escaping it is shown (number and text) and the application keeps running. The handler's later
    // steps do not run.
    void runHandler(const std::function<void()> &handler);
    bool inHandler() const { return handlerDepth_ > 0; }

    // Marks running code (a handler, or Show/Hide/Unload called from outside one): the end check
    // waits until the outermost scope closes.
    class Scope {
    public:
        explicit Scope(Runtime &runtime) : runtime_(runtime) { ++runtime_.handlerDepth_; }
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        Runtime &runtime_;
    };

private:
    void runPendingCheck();
    // What the runtime asks of its forms, defined with them (form.cpp): this file includes no form.
    void destroyForms();
    bool aFormKeepsRunning() const; // a visible form that the user could close

    AppSettings settings_;
    bool headless_ = false;
    std::deque<Answer> answers_;
    std::vector<Message> shown_;
    bool busy_ = false;
    bool ended_ = false;
    bool checkPending_ = false;
    int handlerDepth_ = 0;
    std::vector<Form *> forms_;
    Runtime *previous_ = nullptr;
    std::unique_ptr<IdleCheckpoint> idleCheckpoint_; // the main file kept up to date while the program runs
};

} // namespace toolkit
