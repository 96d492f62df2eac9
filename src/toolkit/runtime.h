#pragma once
#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "toolkit/app_settings.h"

namespace toolkit {

class Form;

// Message box answers, as the windows test them.
enum MsgAnswer { vbOK = 1, vbCancel = 2, vbRetry = 4 };
// Styles used: 0 OK only; 64 information + OK; 53 exclamation + Retry/Cancel.
enum MsgStyle { vbOKOnly = 0, vbRetryCancelExclamation = 53, vbInformation = 64 };
enum MousePointer { vbDefault = 0, vbHourglass = 11 };

struct ShownMessage {
    QString text;
    int style;
    QString title;
};

// The application object and the seams around it: message boxes, the mouse pointer and "End".
// Production shows real modal boxes and quits the event loop; tests queue answers and read back what
// was shown, and see End without the process exiting.
class Runtime {
public:
    explicit Runtime(AppSettings settings);
    ~Runtime();
    static Runtime &current();  // the runtime of this run (the last one constructed and alive)

    const AppSettings &settings() const { return settings_; }
    const QString &title() const { return settings_.title; }

    // Modal message box; empty title means the application title. Returns 1, 2 or 4.
    int MsgBox(const QString &text, int style = vbOKOnly, const QString &title = QString());

    // Test seam: when on, MsgBox shows nothing, records the message and returns the next queued
    // answer (or the box's first button when none is queued).
    void setHeadless(bool headless) { headless_ = headless; }
    bool headless() const { return headless_; }
    void queueAnswer(int answer) { answers_.push_back(answer); }
    const std::vector<ShownMessage> &shownMessages() const { return shown_; }
    void clearShownMessages() { shown_.clear(); }

    // Application-wide mouse pointer: 0 arrow, 11 hourglass; stays until set again.
    void setMousePointer(int pointer);
    int mousePointer() const { return pointer_; }

    // End: every window vanishes at once, no unload handler runs, the event loop quits.
    void End();
    bool ended() const { return ended_; }

    // Form bookkeeping: every form registers itself; the program ends when no form is visible any more.
    void registerForm(Form *form);
    void unregisterForm(Form *form);
    void checkLastWindow();

    // The one boundary for untrapped errors: runs an event handler; an EngineError or other exception
    // escaping it is shown (number and text) and the application keeps running.
    void runHandler(const std::function<void()> &handler);

private:
    AppSettings settings_;
    bool headless_ = false;
    std::deque<int> answers_;
    std::vector<ShownMessage> shown_;
    int pointer_ = vbDefault;
    bool ended_ = false;
    std::vector<Form *> forms_;
    Runtime *previous_ = nullptr;
};

}  // namespace toolkit
