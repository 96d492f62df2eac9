#pragma once
#include <QString>
#include <array>
#include <cstdint>

#include "toolkit/form.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace toolkit {
class OptionButton;
}

namespace app {

class FormUser;

// The main menu: departments on the left, sections on the right; "&Aceptar" opens the work window of
// the chosen section. Work windows are reached by name through the runtime.
class FormPrincipal : public toolkit::Form {
public:
    FormPrincipal(toolkit::Runtime &runtime, FormUser &user);

    // The section code, 0..9 (0: none chosen). Outlives unloading.
    std::uint8_t seccion = 0;

    // The name of the work window that "&Aceptar" opens for a section code; empty for codes that open none.
    static QString sectionWindowName(int code);

    toolkit::OptionButton *Option(int index) { window(); return option_[size_t(index)]; }  // 1..14
    toolkit::OptionButton *Option1() { return Option(1); }
    QLabel *Label1() { window(); return label1_; }
    QLabel *Label2() { window(); return label2_; }
    QPushButton *Command1() { window(); return command1_; }
    QPushButton *Command2() { window(); return command2_; }
    QPushButton *Command4() { window(); return command4_; }

    void Command1_Click();
    void Command2_Click();
    void Command4_Click();
    void Desactivar();

    // Set by each accepted login. The administrator level cannot choose "Dirección": its department and
    // its sections are disabled from the first display, and a section code kept from an earlier
    // director's session opens nothing of it.
    void setAdministratorLevel(bool administrator);

protected:
    void createControls(QWidget *window) override;
    void controlsDestroyed() override;

private:
    void Option1_Click();
    void Option2_Click();
    void Option3_Click();
    void Option4_Click();
    void Option5_Click();
    void Option6_Click();
    void Option11_Click();
    void Option14_Click();
    void chooseSection(const QString &title, std::uint8_t code);  // Option7..10, 12, 13

    bool directorsSection() const { return seccion >= 2 && seccion <= 4; }

    FormUser &user_;
    bool administratorLevel_ = false;
    std::array<toolkit::OptionButton *, 15> option_{};  // [0] unused: the design counts from 1
    QLabel *label1_ = nullptr;
    QLabel *label2_ = nullptr;
    QPushButton *command1_ = nullptr;
    QPushButton *command2_ = nullptr;
    QPushButton *command4_ = nullptr;
};

}  // namespace app
