#pragma once
#include <QPointer>
#include <array>

#include "toolkit/form.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace engine {
class DBEngine;
}

namespace intake {

// "Atención a Clientes": records a new client together with the property the client brings.
// Its whole state is the text of its 19 boxes and which property boxes are shown; it lasts while the
// window stays loaded, hidden or shown.
class FormAtencion_clientes : public toolkit::Form {
public:
    FormAtencion_clientes(toolkit::Runtime &runtime, engine::DBEngine &dbEngine);

    // Controls by their designer names; referencing one loads the window.
    QLineEdit *Text(int number);  // Text1 .. Text19
    QLabel *Label(int number);    // Label1 .. Label19
    QGroupBox *Frame1();
    QGroupBox *Frame2();
    QPushButton *Command1();  // "&Nuevo cliente"
    QPushButton *Command2();  // "&Aceptar"
    QPushButton *Command3();  // "&Volver"

    // Event handlers, as the controls raise them.
    void Text1_Change();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

protected:
    void createControls(QWidget *window) override;
    void controlsDestroyed() override;

private:
    engine::DBEngine &dbEngine_;
    std::array<QPointer<QLineEdit>, 20> text_;  // index = box number; 0 unused
    std::array<QPointer<QLabel>, 20> label_;
    QPointer<QGroupBox> frame1_, frame2_;
    QPointer<QPushButton> command1_, command2_, command3_;
};

}  // namespace intake
