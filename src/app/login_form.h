#pragma once
#include <QString>
#include <optional>

#include "app/access_codes.h"

#include "toolkit/form.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class SplashForm;

struct LoginControls {
    QLabel *date;
    QLineEdit *user;
    QLineEdit *password;
    QPushButton *acceptButton;
    QPushButton *resetButton; // empties the password
    QPushButton *exitButton;
};

// The login window: the password alone decides the user level. Shows the splash while it is loaded.
class LoginForm : public toolkit::FormOf<LoginControls> {
    Q_OBJECT
public:
    LoginForm(toolkit::Runtime &runtime, const AccessCodes &codes, SplashForm &splash);

    // The user level of the last accepted login ("Directivo" or "Administrador"; empty before one);
    // outlives unloading.
    QString userLevel() const { return level_ ? AccessCodes::levelCaption(*level_) : QString(); }

signals:
    // A password was accepted; the window has gone.
    void loggedIn(app::AccessLevel level);

protected:
    std::unique_ptr<LoginControls> createUi(QWidget *window) override;
    void onLoad() override;
    void onUnload() override;

private:
    void acceptLogin();
    void exitProgram();

    const AccessCodes &codes_;
    SplashForm &splash_;
    std::optional<AccessLevel> level_;
};

} // namespace app
