#pragma once
#include <QString>

#include "toolkit/form.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class AccessCodes;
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

    // The user level of the last accepted login ("Directivo" or "Administrador"); outlives unloading.
    const QString &userLevel() const { return userLevel_; }

signals:
    // A password was accepted; the window has gone.
    void loggedIn(const QString &level, bool administrator);

protected:
    std::unique_ptr<LoginControls> createUi(QWidget *window) override;
    void onLoad() override;
    void onUnload() override;

private:
    void acceptLogin();
    void exitProgram();

    const AccessCodes &codes_;
    SplashForm &splash_;
    QString userLevel_;
};

} // namespace app
