#pragma once
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "toolkit/app_settings.h"

namespace toolkit {

class Form;
class IdleCheckpoint;

// Message box answers, as the windows test them.
enum MsgAnswer { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };
// Styles: buttons in the low bits, icon in 16..64. Used: 0 OK only; 64 information + OK;
// 53 exclamation + Retry/Cancel; 16 (critical + OK) for untrapped errors.
enum MsgStyle {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbExclamation = 48,
    vbInformation = 64,
    vbRetryCancelExclamation = vbRetryCancel | vbExclamation,
};
enum MousePointer { vbDefault = 0, vbHourglass = 11 };

struct ShownMessage {
    QString text;
    int style;
    QString title;  // the title actually shown (the application title when none was given)
};

// The application object and the seams around it: message boxes, the mouse pointer and "End".
// Production shows real modal boxes and quits the event loop; tests queue answers and read back what
// was shown, and see End without the process exiting.
class Runtime {
public:
    explicit Runtime(AppSettings settings);
    ~Runtime();
    Runtime(const Runtime &) = delete;
    Runtime &operator=(const Runtime &) = delete;
    static Runtime &current();  // the runtime of this run (the last one constructed and alive)

    const AppSettings &settings() const { return settings_; }
    const QString &title() const { return settings_.title; }

    // Modal message box; empty title means the application title. Returns 1, 2 or 4 (see MsgAnswer).
    int MsgBox(const QString &text, int style = vbOKOnly, const QString &title = QString());

    // Test seam: when on, MsgBox shows nothing, records the message and returns the next queued
    // answer (or the box's first button when none is queued), and End does not quit the event loop.
    void setHeadless(bool headless) { headless_ = headless; }
    bool headless() const { return headless_; }
    void queueAnswer(int answer) { answers_.push_back(answer); }
    size_t queuedAnswers() const { return answers_.size(); }
    const std::vector<ShownMessage> &shownMessages() const { return shown_; }
    void clearShownMessages() { shown_.clear(); }

    // Application-wide mouse pointer: 0 arrow, 11 hourglass; stays until set again.
    void setMousePointer(int pointer);
    int mousePointer() const { return pointer_; }

    // End: every window vanishes at once, no unload handler runs, the event loop quits.
    void End();
    bool ended() const { return ended_; }

    // Form bookkeeping: every form registers itself and can be reached by its name.
    void registerForm(Form *form);
    void unregisterForm(Form *form);
    Form *form(const QString &name) const;  // nullptr when no form has that name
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
    int showBox(const QString &text, int style, const QString &title);
    void runPendingCheck();

    AppSettings settings_;
    bool headless_ = false;
    std::deque<int> answers_;
    std::vector<ShownMessage> shown_;
    int pointer_ = vbDefault;
    bool ended_ = false;
    bool checkPending_ = false;
    int handlerDepth_ = 0;
    std::vector<Form *> forms_;
    Runtime *previous_ = nullptr;
    std::unique_ptr<IdleCheckpoint> idleCheckpoint_;  // the main file kept up to date while the program runs
};

}  // namespace toolkit
