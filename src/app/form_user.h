/*
 * Declares the login window. It holds the access codes, the splash and the menu by reference, so
 * all three must outlive it. Its control accessors call window() before returning the pointers set
 * by createControls.
 */
#pragma once
#include <QString>

#include "toolkit/form.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class AccessCodes;
class FormPrincipal;
class FormSplash;

// The login window: the password alone decides the user level.
class FormUser : public toolkit::Form {
public:
    FormUser(toolkit::Runtime &runtime, const AccessCodes &codes, FormSplash &splash, FormPrincipal &principal);

    // The user level of the last accepted login ("Directivo" or "Administrador"); outlives unloading.
    QString actual;

    QLabel *Fecha() { window(); return fecha_; }
    QLineEdit *Usuario() { window(); return usuario_; }
    QLineEdit *Clave() { window(); return clave_; }
    QPushButton *Command1() { window(); return command1_; }
    QPushButton *Command2() { window(); return command2_; }
    QPushButton *Command3() { window(); return command3_; }

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

protected:
    void createControls(QWidget *window) override;
    void onLoad() override;
    void onUnload() override;
    void controlsDestroyed() override;

private:
    // Bound in the constructor: Command1_Click uses codes_ and principal_, while onLoad and
    // onUnload use splash_.
    const AccessCodes &codes_;
    FormSplash &splash_;
    FormPrincipal &principal_;
    // Null until createControls runs, and null again after controlsDestroyed.
    QLabel *fecha_ = nullptr;
    QLineEdit *usuario_ = nullptr;
    QLineEdit *clave_ = nullptr;
    QPushButton *command1_ = nullptr;
    QPushButton *command2_ = nullptr;
    QPushButton *command3_ = nullptr;
};

}  // namespace app
